// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sibling_program.h"

#include "platform/user_folders.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

namespace sc {

// Finds programs in the running executable's folder and starts them detached. When that folder is
// unknown the path stays empty, and isProgramFile() turns an empty path down, so a bare name never
// reaches QProcess from here. startProgram() makes the same check before it launches, which
// separates Missing from Failed.
std::filesystem::path siblingProgramPath(const std::string& name) {
    const std::filesystem::path folder = executableFolder();
    return folder.empty() ? std::filesystem::path() : folder / name;
}

namespace {

// With the error_code overload a path that cannot be examined counts as no program instead of
// throwing.
bool isProgramFile(const std::filesystem::path& file) {
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec) &&
           ::access(file.c_str(), X_OK) == 0;
}

} // namespace

bool siblingProgramExists(const std::string& name) {
    return isProgramFile(siblingProgramPath(name));
}

Status startProgram(const std::filesystem::path& program,
                    const std::vector<std::string>& arguments) {
    if (!isProgramFile(program))
        return {ErrorKind::Missing, "The program " + program.string() + " is not installed."};
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    // Success means only that the process was launched; its exit code is not seen here.
    if (!QProcess::startDetached(QString::fromStdString(program.string()), args))
        return {ErrorKind::Failed, "The program " + program.string() + " could not be started."};
    return {};
}

Status startSiblingProgram(const std::string& name, const std::vector<std::string>& arguments) {
    return startProgram(siblingProgramPath(name), arguments);
}

Status handOffToUploader(const std::filesystem::path& video) {
    return startSiblingProgram(kUploaderProgram, {video.string()});
}

} // namespace sc
