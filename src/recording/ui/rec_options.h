// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace sc {

class Hotkeys;
class TKCheckbox;
class TKRadioButton;
class TProgramSettings;

// An edit that takes a hotkey: a key press with a display name becomes the
// edit's shortcut (Print Screen included, which reaches the focused edit as
// any other key).
class THotkeyEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit THotkeyEdit(QWidget* parent = nullptr);
    uint16_t shortcut() const { return m_shortcut; }
    void setShortcut(uint16_t shortcut);

signals:
    // A named key was pressed; the owner decides whether it is taken.
    void keyChosen(uint16_t shortcut);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    uint16_t m_shortcut = 0;
};

// What the options look at besides the settings; tests put in their own.
struct RecOptionsEnvironment {
    std::function<bool()> hasAudioInput;
    std::function<bool()> systemSoundAvailable;
    // Probes the hotkeys; null: the desktop's.
    std::function<std::unique_ptr<Hotkeys>()> hotkeys;
    // Shows the device panel when narration is on (off in tests).
    bool deviceOptions = true;
    static RecOptionsEnvironment desktop();
};

// The recording options: method, capture rate, Auto-Mark, semi-transparent
// windows, the three hotkeys (checked every 500 ms for another program
// holding them), auto recording and key strokes, narration and system
// sound, camera sound, cursors and the tray icon.
class TRecFrame : public QWidget {
    Q_OBJECT

public:
    TRecFrame(TProgramSettings& settings, RecOptionsEnvironment environment,
              QWidget* parent = nullptr);
    ~TRecFrame() override;

    // Insert mode: a recording into the open movie (take screen shots then
    // records no sound).
    void setInsertMode(bool on) { m_insertMode = on; }
    bool insertMode() const { return m_insertMode; }

    void loadSettings();
    void saveSettings();
    void closeFrame();
    // True when every hotkey in use is free.
    bool checkHotkeys();
    QString getHotkeyProblems() const;

    // A key chosen in one of the hotkey edits: taken unless it equals one of
    // the three current hotkeys. Whether it was taken.
    bool chooseHotkey(THotkeyEdit* edit, uint16_t shortcut);

    TKRadioButton* takeScreenshotsRadio() const { return m_rbShots; }
    TKRadioButton* fullMotionRadio() const { return m_rbFull; }
    QSlider* captureRate() const { return m_rate; }
    QLabel* captureRateLabel() const { return m_rateLabel; }
    TKCheckbox* autoMarkBox() const { return m_autoMark; }
    TKCheckbox* keystrokesBox() const { return m_keys; }
    TKCheckbox* narrationBox() const { return m_mic; }
    TKCheckbox* systemSoundBox() const { return m_sc; }
    TKCheckbox* cameraSoundBox() const { return m_camera; }
    TKCheckbox* hideTrayBox() const { return m_hideTray; }
    THotkeyEdit* takeShotEdit() const { return m_edShot; }
    THotkeyEdit* pauseEdit() const { return m_edPause; }
    THotkeyEdit* stopEdit() const { return m_edStop; }
    QLabel* takeShotUsedLabel() const { return m_shotUsed; }
    QLabel* pauseUsedLabel() const { return m_pauseUsed; }
    QLabel* stopUsedLabel() const { return m_stopUsed; }
    QLabel* stopInfoLabel() const { return m_stopInfo; }
    QWidget* deviceOptionsPanel() const { return m_recOptions; }
    QTabWidget* pages() const { return m_pages; }

private:
    void methodChanged();
    void narrationChanged();
    void soundChanged();
    void updateStopInfo();
    bool takeScreenshots() const;

    TProgramSettings& m_settings;
    RecOptionsEnvironment m_env;
    std::unique_ptr<Hotkeys> m_hotkeys;
    bool m_loading = false;
    bool m_insertMode = false;

    QTabWidget* m_pages = nullptr;
    QStackedWidget* m_methodPages = nullptr;
    TKRadioButton* m_rbShots = nullptr;
    TKRadioButton* m_rbFull = nullptr;
    THotkeyEdit* m_edShot = nullptr;
    TKCheckbox* m_autoRec = nullptr;
    TKCheckbox* m_keys = nullptr;
    QLabel* m_shotUsed = nullptr;
    QLabel* m_shotUsedHelp = nullptr;
    QSlider* m_rate = nullptr;
    QLabel* m_rateLabel = nullptr;
    TKCheckbox* m_autoMark = nullptr;
    TKCheckbox* m_layered = nullptr;
    TKCheckbox* m_mic = nullptr;
    TKCheckbox* m_sc = nullptr;
    QWidget* m_recOptions = nullptr;
    THotkeyEdit* m_edPause = nullptr;
    THotkeyEdit* m_edStop = nullptr;
    QLabel* m_pauseUsed = nullptr;
    QLabel* m_stopUsed = nullptr;
    QLabel* m_usedHelp = nullptr;
    TKCheckbox* m_camera = nullptr;
    TKCheckbox* m_cursors = nullptr;
    TKCheckbox* m_hideTray = nullptr;
    QLabel* m_stopInfo = nullptr;
    QTimer* m_timer = nullptr;
};

// The "Recording Options" dialog around the frame.
class TRecConfigForm : public QDialog {
    Q_OBJECT

public:
    TRecConfigForm(TProgramSettings& settings, bool insertMode, RecOptionsEnvironment environment,
                   QWidget* parent = nullptr);
    ~TRecConfigForm() override;
    TRecFrame* frame() const { return m_frame; }
    // Ok saves the settings.
    void accept() override;
    void done(int result) override;

    static bool execute(TProgramSettings& settings, bool insertMode, QWidget* parent = nullptr);

private:
    TRecFrame* m_frame = nullptr;
    bool m_closed = false;
};

} // namespace sc
