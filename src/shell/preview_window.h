// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "publishing/movie_build.h"
#include "recording/sound_recorder.h"

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSizeGrip;
class QSlider;
class QTimer;
class QToolButton;

namespace sc {

class TKProject;
class TShockwaveFlashEx;

// A narration take: the microphone recorded into a file while the preview
// plays the whole movie.
struct TKNarrationTake {
    std::filesystem::path file; // "rec.wav" of the working folder
    int totalMs = 0;            // the movie's length
    std::string inputName;      // the sound server's input; empty: the default
    // Captures made here instead of the sound server's (tests).
    TMFAudioRecorder::CaptureFactory capture;
    bool countdown = true;
};

// The window that plays a preview movie built into the project's working
// folder: the player at the movie's size with "Play" and "Stop", which ask
// the movie to play or stop, a track bar that follows the movie's frame and
// seeks it, and, for more than one scene, a scene menu and "Edit Scene".
// The navigation shows once the movie says it plays ("showplayer"). The
// movie's "quit" command closes it, "javascript" shows its text.
// In narration mode it shows the recording time and level instead, and
// records until the movie sends "stopcapture" or "Stop" is pressed.
class TFlashPlayerForm : public QDialog {
    Q_OBJECT

public:
    TFlashPlayerForm(const QString& swfFile, int width, int height, QWidget* parent = nullptr,
                     std::vector<TKSceneEntry> scenes = {},
                     std::optional<TKNarrationTake> narration = std::nullopt);
    // Frees the player while the window's own members still stand: the
    // page answers its pending calls as it goes, and they read them.
    ~TFlashPlayerForm() override;

    TShockwaveFlashEx* player() const { return m_player; }
    QSlider* trackBar() const { return m_track; }
    QToolButton* sceneButton() const { return m_sceneButton; }
    QMenu* sceneMenu() const { return m_sceneMenu; }
    QPushButton* editButton() const { return m_btEdit; }
    QPushButton* browserButton() const { return m_btBrowser; }
    QWidget* navigation() const { return m_nav; }
    QWidget* recordingPanel() const { return m_rec; }
    QLabel* timeLabel() const { return m_time; }
    QLabel* totalTimeLabel() const { return m_totalTime; }
    QProgressBar* levelMeter() const { return m_meter; }
    QPushButton* stopRecordingButton() const { return m_btStopRec; }
    // The window's own caption and frame: the title panel, the control area
    // (navigation or recording panel, "Maximize/Minimize", "Close"), the
    // scroll bars and the size grip.
    QWidget* titlePanel() const { return m_title; }
    QWidget* controlArea() const { return m_control; }
    QPushButton* windowStateButton() const { return m_btWindowState; }
    QScrollBar* horizontalBar() const { return m_hBar; }
    QScrollBar* verticalBar() const { return m_vBar; }
    QSizeGrip* sizeGrip() const { return m_grip; }
    // The part of the window that shows the movie.
    QWidget* movieView() const { return m_view; }
    // "Maximize/Minimize" and a double click on the title: between the
    // whole screen (title hidden) and the normal window (title shown).
    bool isWindowMaximized() const { return m_maximized; }
    void toggleWindowState();
    // The state the next preview opens in (0 normal, 2 maximized), kept for
    // the program's run.
    static int storedWindowState();
    static void setStoredWindowState(int state);
    bool narration() const { return m_narration.has_value(); }
    // Whether the narration's recorder runs, and why it could not start.
    bool recording() const { return m_recorder && m_recorder->isStarted(); }
    QString recordingError() const { return m_recordError; }
    // "mm:ss:mmm" of a time in milliseconds.
    static QString clockText(int64_t ms);
    // The frame count of the preview: the scenes' lengths, at least 1.
    int totalFrames() const { return m_total; }
    // The entry of the scene shown on the scene button.
    int shownScene() const { return m_shown; }
    // "Edit Scene": makes the scene of that index current in the main window.
    std::function<void(int sceneIndex)> editScene;
    // "Preview in Web Browser" (F12): the movie's page handed to the
    // browser; false, with the reason, when it could not be. The window
    // then closes with result 2.
    std::function<bool(QString* why)> browserPreview;
    void previewInBrowser();

    // Builds, shows modally and frees the window.
    static void showMovie(const QString& swfFile, int width, int height, QWidget* parent,
                          std::vector<TKSceneEntry> scenes = {},
                          std::function<void(int)> editScene = {},
                          std::function<bool(QString*)> browserPreview = {});

    // The frame of an answer of scmoviecurrentframe ("<number>n</number>");
    // 1 when it holds no number.
    static int frameOfAnswer(const QString& reply);
    // The entry holding a frame of the preview (1-based), by the scenes'
    // lengths.
    int sceneOfFrame(int frame) const;
    // What the scene menu's item and the track bar's release do.
    void goToScene(int entry);
    void seekTo(int frame);

    // Reacts to a command of the movie.
    void onFsCommand(const QString& command, const QString& args);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startNarration();
    void stopNarration();
    // Sends a request without arguments to the movie; errors are ignored.
    void callMovie(const QString& function);

    void poll();
    void showScene(int entry);
    // Places the control area, the scroll bars, the grip and the movie.
    void layoutWindow();
    void updateMinimumSize();
    // Sizes the window to the movie and its title (see the constructor).
    void fitToMovie();

    QWidget* m_title = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_control = nullptr;
    QPushButton* m_btWindowState = nullptr;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    QSizeGrip* m_grip = nullptr;
    QWidget* m_view = nullptr;
    QSize m_movieSize;
    // The size fitToMovie last gave; another size is the user's.
    QSize m_fittedSize;
    bool m_maximized = false;
    QRect m_normalGeometry;
    // A drag of the window by hand, where the window system offers none.
    std::optional<QPoint> m_dragOffset;

    TShockwaveFlashEx* m_player = nullptr;
    QPushButton* m_btPlay = nullptr;
    QPushButton* m_btStop = nullptr;
    QPushButton* m_btEdit = nullptr;
    QPushButton* m_btBrowser = nullptr;
    QWidget* m_nav = nullptr;
    QWidget* m_rec = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_totalTime = nullptr;
    QProgressBar* m_meter = nullptr;
    QPushButton* m_btStopRec = nullptr;
    QString m_swfFile;
    std::optional<TKNarrationTake> m_narration;
    std::unique_ptr<TMFAudioRecorder> m_recorder;
    QString m_recordError;
    bool m_activated = false;
    QSlider* m_track = nullptr;
    QToolButton* m_sceneButton = nullptr;
    QMenu* m_sceneMenu = nullptr;
    QTimer* m_timer = nullptr;
    std::vector<TKSceneEntry> m_scenes;
    int m_total = 1;
    int m_shown = 0;
    bool m_polling = false;
};

// The preview build of the project (mode 0 the movie, 1 the current scene,
// 2 the chosen scenes) inside the progress window. Answers the movie
// file, or why the build failed (Cancelled when it was stopped).
Result<std::filesystem::path> buildPreviewMovie(TKProject& project, int mode,
                                                std::vector<TKSceneEntry>* scenes = nullptr,
                                                const std::vector<TKSlide*>& chosen = {});

// The questions before a preview build: a movie (mode 0, 2) or scene
// (mode 1) too large for the Flash format, and characters, which the Flash
// format leaves out. False when the user declined one.
bool confirmPreview(TKProject& project, int mode);

// The browser preview of a built preview movie: its page written beside a
// copy of it, served by the program's web server and opened in the
// desktop's browser. False, with the reason, when any step fails.
bool previewProjectInBrowser(const TKProject& project, const std::filesystem::path& movie,
                             QString* why);

// The whole movie played while the microphone records into `wav` (the
// background sound's take): the recording build, then the player window in
// its narration mode. False when the movie could not be built or played or
// nothing was recorded.
bool previewWithNarration(TKProject& project, const std::filesystem::path& wav);

// The preview command: the questions, the build, then the movie in the
// player window.
void previewProject(TKProject& project, int mode, QWidget* parent,
                    const std::vector<TKSlide*>& chosen = {});

} // namespace sc
