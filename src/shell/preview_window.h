// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishing/movie_build.h"

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace sc {

class TKProject;
class TShockwaveFlashEx;

// The window that plays a preview movie built into the project's working
// folder: the player at the movie's size with "Play" and "Stop", which ask
// the movie to play or stop, a track bar that follows the movie's frame and
// seeks it, and, for more than one scene, a scene menu and "Edit Scene".
// The movie's "quit" command closes it, "javascript" shows its text.
class TFlashPlayerForm : public QDialog {
    Q_OBJECT

public:
    TFlashPlayerForm(const QString& swfFile, int width, int height, QWidget* parent = nullptr,
                     std::vector<TKSceneEntry> scenes = {});
    // Frees the player while the window's own members still stand: the
    // page answers its pending calls as it goes, and they read them.
    ~TFlashPlayerForm() override;

    TShockwaveFlashEx* player() const { return m_player; }
    QSlider* trackBar() const { return m_track; }
    QToolButton* sceneButton() const { return m_sceneButton; }
    QMenu* sceneMenu() const { return m_sceneMenu; }
    QPushButton* editButton() const { return m_btEdit; }
    // The frame count of the preview: the scenes' lengths, at least 1.
    int totalFrames() const { return m_total; }
    // The entry of the scene shown on the scene button.
    int shownScene() const { return m_shown; }
    // "Edit Scene": makes the scene of that index current in the main window.
    std::function<void(int sceneIndex)> editScene;

    // Builds, shows modally and frees the window.
    static void showMovie(const QString& swfFile, int width, int height, QWidget* parent,
                          std::vector<TKSceneEntry> scenes = {},
                          std::function<void(int)> editScene = {});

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

private:
    // Sends a request without arguments to the movie; errors are ignored.
    void callMovie(const QString& function);

    void poll();
    void showScene(int entry);

    TShockwaveFlashEx* m_player = nullptr;
    QPushButton* m_btPlay = nullptr;
    QPushButton* m_btStop = nullptr;
    QPushButton* m_btEdit = nullptr;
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
// file, or an empty path when the build failed or was cancelled (error
// says why when it failed).
std::filesystem::path buildPreviewMovie(TKProject& project, int mode, std::string* error = nullptr,
                                        std::vector<TKSceneEntry>* scenes = nullptr,
                                        const std::vector<TKSlide*>& chosen = {});

// The questions before a preview build: a movie (mode 0, 2) or scene
// (mode 1) too large for the Flash format, and characters, which the Flash
// format leaves out. False when the user declined one.
bool confirmPreview(TKProject& project, int mode);

// The preview command: the questions, the build, then the movie in the
// player window.
void previewProject(TKProject& project, int mode, QWidget* parent,
                    const std::vector<TKSlide*>& chosen = {});

} // namespace sc
