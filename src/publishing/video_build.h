// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishing/movie_build.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKExportProgress;
class TKProject;

// The files of the HTML5 player the page of format 9 loads, kept in the
// data folder's HTML5 folder and copied beside the page.
inline constexpr const char* kHtml5PlayerFiles[3] = {"html5sc.js", "html5sc.css", "html5sc.png"};

// Builds the outputs of the video formats (7 video, 8 MP4 with the SWF
// player shell and its page, 9 MP4 with the HTML5 page) into the working
// folder, with a task line each, and appends them to outputs in order.
// outputFolder is where the folder destination copies them (empty without
// it). A cancelled build is an error of kind Cancelled.
Status buildVideoFormat(TKProject& project, const std::string& outputFolder,
                        TKExportProgress& progress, std::vector<std::filesystem::path>& outputs);

// The names of those outputs in the output folder (those the folder
// destination replaces).
std::vector<std::string> videoFormatFileNames(const TKProject& project);

} // namespace sc
