// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace sc {

class TKProject;

// "Share": offers an exported movie file to the programs that publish it.
// Only the uploader of this suite can take it; its button shows when the
// uploader is installed beside the program. The cloud services' buttons
// have no program here and stay hidden. A started program runs on its own;
// the dialog stays open and reads nothing back.
class TShareForm : public QDialog {
    Q_OBJECT
public:
    explicit TShareForm(const std::filesystem::path& file, QWidget* parent = nullptr);
    static void execute(const std::filesystem::path& file, QWidget* parent = nullptr);

    QLabel* fileNameLabel() const { return m_name; }
    QLabel* fileSizeLabel() const { return m_size; }
    QPushButton* youTubeButton() const { return m_youTube; }
    QPushButton* cloudButton(int tag) const { return m_cloud[tag - 1]; }
    // What "YouTube" does: the file handed to the uploader as its one
    // argument. Tests put their own in.
    std::function<bool(const std::filesystem::path& file, std::string* error)> handOff;
    // Whether the uploader is there to take the file.
    static bool uploaderAvailable();

private:
    std::filesystem::path m_file;
    QLabel *m_name, *m_size;
    QPushButton* m_youTube;
    QPushButton* m_cloud[3];
};

// The Share command: the project's movie built as MP4 into the working
// folder inside the progress window "Share", then the dialog for it. False
// when the build failed or was cancelled (a partial file is deleted).
bool shareProject(TKProject& project, QWidget* parent = nullptr);
// The file the Share command builds.
std::filesystem::path shareTarget(const TKProject& project);

} // namespace sc
