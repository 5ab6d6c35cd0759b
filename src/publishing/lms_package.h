// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKProject;

// The name a file of the export's output list has inside a package: its
// own name; a folder contributes each file below it as "folder/...".
std::vector<std::string> packagedFileNames(const std::vector<std::filesystem::path>& outputs);

// Fills the SCORM manifest template of the project's SCORM version (in the
// data folder's LMS folder) with the manifest settings and writes it as
// "imsmanifest.xml" to the working folder, UTF-8 without byte-order mark,
// indented with tabs. The resource lists exactly the files of outputs
// (packagedFileNames). An error when the template cannot be read
// or the manifest cannot be written.
Status writeScormManifest(const TKProject& project,
                          const std::vector<std::filesystem::path>& outputs);

// Writes the four AICC course description files and the three pages of the
// AICC folder (named after the HTML file name) to the working folder and
// appends their paths to written, in the order ".des", ".cst", ".crs", ".au",
// "_comm.html", "_main.html", "_results.html". An error at the
// first file that cannot be read or written.
Status writeAiccFiles(const TKProject& project, std::vector<std::filesystem::path>& written);

// The name of the package's zip: HTML name + "_aicc.zip", "_scorm2004.zip"
// or "_scorm12.zip".
std::string lmsZipName(const TKProject& project);

// Adds the LMS files of the project's package kind to outputs (SCORM: the
// API script, then the manifest listing everything; AICC: the course files
// and pages) and, with "Zip Files", replaces outputs by the one zip. An
// error when a step failed; outputs are then as the failed step left them.
Status buildLmsPackage(const TKProject& project, std::vector<std::filesystem::path>& outputs);

} // namespace sc
