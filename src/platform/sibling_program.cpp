// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sibling_program.h"

#include "platform/user_folders.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

namespace sc {

std::filesystem::path siblingProgramPath(const std::string& name) {
    const std::filesystem::path folder = executableFolder();
    return folder.empty() ? std::filesystem::path() : folder / name;
}

namespace {

bool isProgramFile(const std::filesystem::path& file) {
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec) &&
           ::access(file.c_str(), X_OK) == 0;
}

} // namespace

bool siblingProgramExists(const std::string& name) {
    return isProgramFile(siblingProgramPath(name));
}

bool startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isProgramFile(program))
        return fail("The program " + program.string() + " is not installed.");
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    if (!QProcess::startDetached(QString::fromStdString(program.string()), args))
        return fail("The program " + program.string() + " could not be started.");
    if (error)
        error->clear();
    return true;
}

bool startSiblingProgram(const std::string& name, const std::vector<std::string>& arguments,
                         std::string* error) {
    return startProgram(siblingProgramPath(name), arguments, error);
}

bool handOffToUploader(const std::filesystem::path& video, std::string* error) {
    return startSiblingProgram(kUploaderProgram, {video.string()}, error);
}

} // namespace sc
