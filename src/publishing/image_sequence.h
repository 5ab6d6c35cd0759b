// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class TKExportProgress;
class TKProject;
class TKSlide;

// Address of the credit link of exported pages.
inline constexpr const char* kProductHomePage = "https://show-crafter.invalid/";

// A text as a JavaScript string literal (with its double quotes) that is
// safe inside a script element: backslashes, quotes and line breaks are
// escaped, and "</" becomes "<\/".
std::string jsStringLiteral(std::string_view text);

// A scene note as the image page shows it: CR LF becomes "<br/>" and a
// double quote an apostrophe; then a string literal.
std::string noteLiteral(std::string_view note);

// The base names of the pictures of the scenes (without folder, step number
// and extension): by the automatic method the prefix and the scene counter
// with as many digits as the scene count has; by the scene-name method the
// scene name made fit for a file name, where a name already taken (letter
// case ignored) gets " (2)", " (3)", ... so scenes of one name never write
// over each other's pictures.
std::vector<std::string> pictureBaseNames(const TKProject& project,
                                          const std::vector<TKSlide*>& scenes);

// Saves one picture per step of every exported scene into the working
// folder and, with "Export HTML File", the page that shows them; appends
// every file written to outputs (the page first). False when cancelled
// (no error line) or when a picture or the page could not be written.
bool exportImageSequence(TKProject& project, std::vector<std::filesystem::path>& outputs,
                         TKExportProgress& progress, const std::vector<TKSlide*>& selected = {});

} // namespace sc
