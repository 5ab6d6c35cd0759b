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
// folder: the player at the movie's size with "Play" and "Stop". The
// movie's "quit" command closes it, "javascript" shows its text.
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
    TShockwaveFlashEx* m_player = nullptr;
    QPushButton* m_btPlay = nullptr;
    QPushButton* m_btStop = nullptr;
};

// The preview build of the project (mode 0 the movie, 1 the current scene,
// 2 the scenes selected) inside the progress window. Answers the movie
// file, or an empty path when the build failed or was cancelled (error
// says why when it failed).
std::filesystem::path buildPreviewMovie(TKProject& project, int mode, std::string* error = nullptr);

// The preview command: the build, then the movie in the player window.
void previewProject(TKProject& project, int mode, QWidget* parent);

} // namespace sc
