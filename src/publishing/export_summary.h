// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKProject;

// One line of the export summary.
struct TKSummaryLine {
    enum class Style : uint8_t { Normal, Bold, Red };
    Style style = Style::Normal;
    std::string text;

    bool operator==(const TKSummaryLine&) const = default;
};

// What the summary after an export shows: where the files went, which were
// made, how long the movie plays, their size and the movie's dimensions.
struct TKExportSummary {
    std::vector<TKSummaryLine> lines;
    // The output folder plus the first output's name (empty without outputs).
    std::filesystem::path mainFile;
    // The output folder plus the name of the first movie (".swf") among the
    // outputs (empty without one).
    std::filesystem::path movieFile;
    std::string outputFolder;
};

// "hh:mm:ss" of a frame count at 30 frames per second.
std::string summaryDuration(int64_t frames);

// The summary of an export of the project's format with these outputs
// copied into outputFolder.
TKExportSummary buildExportSummary(const TKProject& project,
                                   const std::vector<std::filesystem::path>& outputs,
                                   const std::string& outputFolder);

// The summary is shown after an export to the folder destination with
// "Show summary upon export".
bool exportSummaryWanted(const TKProject& project);

} // namespace sc
