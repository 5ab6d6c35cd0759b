// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <string>

class QPushButton;

namespace sc {

class TKProject;
class TShockwaveFlashEx;

// The window that plays a preview movie built into the project's working
// folder: the player at the movie's size with "Play" and "Stop", which ask
// the movie to play or stop. The movie's "quit" command closes it,
// "javascript" shows its text.
class TFlashPlayerForm : public QDialog {
    Q_OBJECT

public:
    TFlashPlayerForm(const QString& swfFile, int width, int height, QWidget* parent = nullptr);

    TShockwaveFlashEx* player() const { return m_player; }
    // Builds, shows modally and frees the window.
    static void showMovie(const QString& swfFile, int width, int height, QWidget* parent);

    // Reacts to a command of the movie.
    void onFsCommand(const QString& command, const QString& args);

private:
    // Sends a request without arguments to the movie; errors are ignored.
    void callMovie(const QString& function);

    TShockwaveFlashEx* m_player = nullptr;
    QPushButton* m_btPlay = nullptr;
    QPushButton* m_btStop = nullptr;
};

// The preview build of the project (mode 0 the movie, 1 the current scene,
// 2 the scenes selected) inside the progress window. Answers the movie
// file, or an empty path when the build failed or was cancelled (error
// says why when it failed).
std::filesystem::path buildPreviewMovie(TKProject& project, int mode, std::string* error = nullptr);

// The questions before a preview build: a movie (mode 0, 2) or scene
// (mode 1) too large for the Flash format, and characters, which the Flash
// format leaves out. False when the user declined one.
bool confirmPreview(TKProject& project, int mode);

// The preview command: the questions, the build, then the movie in the
// player window.
void previewProject(TKProject& project, int mode, QWidget* parent);

} // namespace sc
