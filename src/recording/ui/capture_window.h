// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/take_controller.h"
#include "recording/takeshot_recorder.h"
#include "recording/ui/capture_geometry.h"
#include "recording/ui/capture_screen_share.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QToolButton;

namespace sc {

class Hotkeys;
class TActiveWindowThread;
class TKFlatButton;
class TProgramSettings;
class TTextTemplate;

class TCaptureForm;

// What the capture window uses of the desktop and the program; desktop()
// gives the real ones, tests put in their own.
struct CaptureEnvironment {
    // The recorder of a method (0 take screen shots, 1 full motion).
    std::function<std::unique_ptr<CaptureRecorder>(TCaptureForm& form, int method,
                                                   const QRect& area)>
        recorders;
    std::function<std::unique_ptr<Hotkeys>()> hotkeys;
    // Tells the user something (a message box by default).
    std::function<void(const QString& text)> tell;
    // The countdown before a take with sound.
    std::function<void(QWidget* window)> countdown;
    std::function<bool()> hasAudioInput;
    std::function<bool()> systemSoundAvailable;
    // Whether a tray icon can be shown at all.
    std::function<bool()> trayAvailable;
    // The options dialog; answers whether it was confirmed.
    std::function<bool(TProgramSettings& settings, bool insertMode, QWidget* parent)> options;
    // The information box at the start of a take (honours "Don't show
    // again").
    std::function<void(const QString& text)> info;
    // Brings the window under the capture area to the front as the take
    // starts (point in screen coordinates).
    std::function<void(QPoint point, QWidget* own)> activateWindowAt;
    // Brings a top-level window of the desktop to the front ("Fit To").
    std::function<void(uint64_t window)> bringToFront;
    // The whole desktop; empty: the virtual screen.
    QRect desktopRect;
    // What the desktop offers a take, and the screen it shares where the
    // window cannot frame the area (Wayland; nullptr elsewhere).
    std::function<CaptureDesktopOffer()> desktopOffer;
    std::function<std::unique_ptr<CaptureScreenShare>()> screenShare;

    static CaptureEnvironment desktop();
};

// Where a take goes.
struct CaptureTarget {
    std::string workFolder; // ends with "/"
    QSize projectSize{640, 480};
    bool sizeLocked = false;
    // The finished full-motion take, with the capture area; whether it was
    // imported.
    std::function<bool(const QRect& captureRect)> importFullMotion;
    // The shots of a take-shot recording and its length in milliseconds.
    std::function<bool(const TShotRecords& shots, int32_t lengthMs)> importShots;
    // A new movie takes the capture area's size (not in insert mode).
    std::function<void(QSize size)> setMovieSize;
    // The program's action text templates: a full-motion take marks only
    // clicks on controls whose role has a text. Null: every role has one.
    const TTextTemplate* textTemplates = nullptr;
};

// The capture window: a frameless stay-on-top frame round the area to
// record, with its control panel inside. It chooses the method, the area
// and the sound sources, and runs the take: countdown, sound recorders, the
// recorder, pause and resume, and the end through the window's End
// Recording button, the tray icon or the Start/Stop hotkey, each of which
// stops the take on its own.
class TCaptureForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPauseHotkeyId = 1;
    static constexpr int kStartStopHotkeyId = 2;

    TCaptureForm(TProgramSettings& settings, CaptureTarget target, bool insertMode,
                 CaptureEnvironment environment = CaptureEnvironment::desktop(),
                 QWidget* parent = nullptr);
    ~TCaptureForm() override;

    // Shows the window until it closes; true when a take was recorded and
    // imported.
    bool recordSession();
    // The window opened without running its own loop (tests): the same
    // set-up as recordSession.
    void open();
    bool finished() const { return m_closed; }
    bool result() const { return m_result; }

    // The area being recorded: the bounds inside the frame, without the
    // status bar.
    QRect getCaptureRect() const;
    StatusPlace statusPlace() const { return m_status; }

    // Commands of the window (buttons, menus, tray, hotkeys).
    void startClicked();
    void stopClicked(); // the End Recording button and the tray icon
    void pauseClicked(bool down);
    void cancelClicked();
    void fullScreen();
    void applyPresetSize(int width, int height);
    void applyRecentArea(const QRect& area);
    void applyTypedSize();
    void setMethod(int method);
    void setLocked(bool locked);
    void toggleSnap();
    void snapToWindow(uint64_t window, bool bringToFront);
    void showOptions();
    void handleHotkey(int id);
    void stopRecording();

    bool recording() const { return m_take->recording(); }
    bool paused() const { return m_take->paused(); }
    bool hotkeysRegistered() const { return m_hotkeysRegistered; }
    bool recordNarration() const { return m_recordNarration; }
    bool recordSystemSound() const { return m_recordSystemSound; }
    // Whether a screen point lies on this window outside the capture area
    // or on the tray icon (clicks there stop or pause the take and are not
    // recorded). Thread-safe.
    bool isOwnControlAt(QPoint point) const;

    QWidget* panel() const { return m_panel; }
    QWidget* statusBar() const { return m_statusBar; }
    QLineEdit* widthEdit() const { return m_edW; }
    QLineEdit* heightEdit() const { return m_edH; }
    TKFlatButton* startButton() const { return m_btStart; }
    TKFlatButton* stopButton() const { return m_btStop; }
    QToolButton* pauseButton() const { return m_btPause; }
    QToolButton* lockButton() const { return m_btLocked; }
    QToolButton* micButton() const { return m_btMic; }
    QToolButton* soundButton() const { return m_btSound; }
    QToolButton* shotsButton() const { return m_btShots; }
    QToolButton* fullMotionButton() const { return m_btFull; }
    QLabel* recordInfo() const { return m_lbInfo; }
    QLabel* sessionTitle() const { return m_title; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* presetMenu() const { return m_presetMenu; }
    QMenu* fitMenu() const { return m_fitMenu; }
    CaptureRecorder* recorder() const { return m_take->recorder(); }
    TakeController* take() const { return m_take; }
    // Sets the text of the take's information label (recorder callbacks).
    void showRecorderText(const QString& text);
    void setTrayIconIndex(int index);

    // The stop-hotkey's display text for the start hint.
    QString startHint() const;

    // Where the desktop shares a screen instead of letting the window frame
    // the area (Wayland): the area lies on that screen. Asks the desktop for
    // a screen or a window (fresh: without the stored choice), and picks
    // the area on a still picture of the shared screen.
    void shareScreen(bool window, bool fresh);
    void selectAreaOnScreen();
    bool sharesScreen() const { return m_share != nullptr; }
    bool screenShared() const;
    // What the take will lack on this desktop, as the window says it.
    QLabel* notesLabel() const { return m_notes; }

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel();
    void buildStatusBar();
    void buildPresetMenu();
    void buildFitMenu();
    void updateRegion();
    void updateSizeEdits();
    void updateSessionTitle();
    void updateAudioButtons();
    void updateSharedGeometry();
    bool registerHotkeys();
    void unregisterHotkeys();
    void startWindowFollower();
    void stopWindowFollower();
    void snapOff();
    void beginRecording();
    // What the window does at the take's steps.
    void takeStarting();
    void takeStopping();
    void takeFinished(const TakeEnd& end);
    void finishWith(bool result);
    QRect desktop() const;
    QSize panelMinimum() const;
    // The shared-screen form of the window (capture_window_wayland.cpp).
    void setUpScreenShare();
    void openWithScreenShare();
    void layoutSharedWindow();
    void setSharedArea(const QRect& area);
    void buildSharedFitMenu();
    void beginSharedRecording();
    void updateNotes();

    TProgramSettings& m_settings;
    CaptureTarget m_target;
    bool m_insertMode;
    CaptureEnvironment m_env;

    bool m_starting = false;
    bool m_stopping = false;
    bool m_closed = false;
    bool m_result = false;
    bool m_cancelled = false;
    bool m_recordNarration = false;
    bool m_recordSystemSound = false;
    bool m_hotkeysRegistered = false;
    bool m_locked = false;
    StatusPlace m_status = StatusPlace::Hidden;

    std::unique_ptr<Hotkeys> m_hotkeys;
    TakeController* m_take = nullptr;
    QRect m_stoppedArea; // the capture area as the take ended
    std::unique_ptr<TActiveWindowThread> m_follower;
    QEventLoop* m_loop = nullptr;

    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    TKFlatButton* m_btStart = nullptr;
    QToolButton* m_btFit = nullptr;
    QLineEdit* m_edW = nullptr;
    QLineEdit* m_edH = nullptr;
    QToolButton* m_btPreset = nullptr;
    QToolButton* m_btLocked = nullptr;
    QToolButton* m_btShots = nullptr;
    QToolButton* m_btFull = nullptr;
    QToolButton* m_btMic = nullptr;
    QToolButton* m_btSound = nullptr;
    TKFlatButton* m_btOptions = nullptr;
    TKFlatButton* m_btCancel = nullptr;
    TKFlatButton* m_btClean = nullptr;
    QMenu* m_presetMenu = nullptr;
    QMenu* m_fitMenu = nullptr;

    QWidget* m_statusBar = nullptr;
    QToolButton* m_btPause = nullptr;
    TKFlatButton* m_btStop = nullptr;
    QLabel* m_lbInfo = nullptr;
    QProgressBar* m_meter = nullptr;
    QSystemTrayIcon* m_tray = nullptr;

    // Manual move and resize where the window manager offers none.
    int m_dragHit = 0;
    QPoint m_dragStart;
    QRect m_dragBounds;

    std::unique_ptr<CaptureScreenShare> m_share;
    CaptureDesktopOffer m_offer;
    QRect m_area; // the area on the shared screen
    QLabel* m_notes = nullptr;
    bool m_askingToShare = false;
    // The pointer is over this window (where its place on the screen is
    // not known); read on the recorders' threads.
    std::atomic<bool> m_pointerInside{false};

    // Copies for isOwnControlAt, read on the recorders' threads.
    mutable std::mutex m_geometryMutex;
    QRect m_sharedBounds;
    QRect m_sharedCapture;
    QRect m_sharedTray;
};

// The recorders of the running desktop: full motion (method 1) or take
// screen shots (method 0); nullptr for another method.
std::unique_ptr<CaptureRecorder> makeDesktopRecorder(TCaptureForm& form,
                                                     const TProgramSettings& settings,
                                                     const CaptureTarget& target, int method,
                                                     const QRect& area);

} // namespace sc
