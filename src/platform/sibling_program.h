// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The programs of the suite are installed in one folder, and one starts
// another only from there.
inline constexpr char kUploaderProgram[] = "uplinker";
inline constexpr char kConverterProgram[] = "reelcast";
// The player program that standalone exports are made of.
inline constexpr char kProjectorProgram[] = "scprojector";

// The file of a program beside the running one.
std::filesystem::path siblingProgramPath(const std::string& name);
// Whether that file exists and may be run.
bool siblingProgramExists(const std::string& name);

// Starts a program with its arguments handed over as they are (no shell
// reads them, so quotes, spaces and ";" in a path stay part of it) and lets it
// run on its own. An error, with the reason, when the file is not a program or
// does not start.
Status startProgram(const std::filesystem::path& program,
                    const std::vector<std::string>& arguments);
Status startSiblingProgram(const std::string& name, const std::vector<std::string>& arguments);

// Hands a video to the uploader: starts it beside this program with the
// video's path as its only argument. An error (nothing started) when it is
// not installed.
Status handOffToUploader(const std::filesystem::path& video);

} // namespace sc
