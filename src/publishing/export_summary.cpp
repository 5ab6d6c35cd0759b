// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/export_summary.h"

#include "common/file_utils.h"
#include "common/text_utils.h"
#include "model/project.h"
#include "publishing/export_run.h"
#include "publishing/transfer_folder.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Composes the text shown after an export to a folder: the files made, the playing time, the sizes
// and the dimensions. buildExportSummary adds styled lines in display order and measures the
// copies in the output folder, so it must run after the transfer. The small helpers decide which
// facts a format shows and put numbers into text. Nothing is stored between calls.
std::string twoDigits(int64_t v) {
    return QString::asprintf("%.2lld", static_cast<long long>(v)).toStdString();
}

std::string dimensions(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// Rounds up to a multiple of step in whole numbers: 1080 with step 16 gives 1095 / 16 = 68, times
// 16 = 1088. A step of 1 or less leaves the value as it is, which also avoids a division by zero.
int roundUp(int v, int step) {
    return step <= 1 ? v : (v + step - 1) / step * step;
}

std::string lowerExtension(const fs::path& file) {
    return lowerAscii(file.extension().string());
}

// Picks the files whose own size is added after the total. The extension must come in lower case
// with its dot, as lowerExtension gives it.
bool isMainMedia(uint8_t format, const std::string& ext) {
    switch (format) {
    case export_format::kFlash:
        return ext == ".swf";
    case export_format::kMp4Flash:
        return ext == ".mp4";
    case export_format::kMp4Html5:
        return ext == ".mp4" || ext == ".webm";
    default:
        return false;
    }
}

bool showsMovieFacts(uint8_t format) {
    return format == export_format::kFlash || format == export_format::kStandalone ||
           format == export_format::kVideo || format == export_format::kMp4Flash ||
           format == export_format::kMp4Html5;
}

} // namespace

// Part seconds are dropped: 110745 frames are 3691 seconds, shown as "01:01:31". A negative count
// is shown as zero, and hours above 99 simply take more digits.
std::string summaryDuration(int64_t frames) {
    if (frames < 0)
        frames = 0;
    const int64_t seconds = frames / 30;
    return twoDigits(frames / 108000) + ":" + twoDigits(seconds % 3600 / 60) + ":" +
           twoDigits(seconds % 60);
}

bool exportSummaryWanted(const TKProject& project) {
    return project.settings().transfer.test(kTransferFolder) && project.settings().showSummary;
}

TKExportSummary buildExportSummary(const TKProject& project, const std::vector<fs::path>& outputs,
                                   const std::string& outputFolder) {
    using Style = TKSummaryLine::Style;
    const TKProjectSettings& s = project.settings();
    const uint8_t format = s.exportFormat;
    TKExportSummary summary;
    summary.outputFolder = outputFolder;
    if (!outputs.empty())
        summary.mainFile = fs::path(outputFolder) / outputs.front().filename();
    // The empty test keeps the first ".swf" and passes over later ones.
    for (const fs::path& output : outputs)
        if (summary.movieFile.empty() && lowerExtension(output) == ".swf")
            summary.movieFile = fs::path(outputFolder) / output.filename();
    auto& lines = summary.lines;
    lines.push_back({Style::Normal, "Directory:"});
    lines.push_back({Style::Bold, outputFolder});
    lines.push_back({Style::Normal, ""});
    lines.push_back({Style::Normal, "Files created:"});
    int64_t total = 0;
    std::string remark;
    for (const fs::path& output : outputs) {
        lines.push_back({Style::Red, "      " + output.filename().string()});
        // Outputs are paths in the working folder or the data folder. Only the last part of the
        // name is kept, because the copy lies directly in the output folder.
        const fs::path copied = fs::path(outputFolder) / output.filename();
        std::error_code ec;
        // A file whose copy is not there stays in the list of names but adds nothing to the total.
        if (!fs::exists(copied, ec))
            continue;
        const int64_t size = outputSize(copied);
        total += size;
        const std::string ext = lowerExtension(copied);
        if (isMainMedia(format, ext))
            remark += ", " + formatFileSize(size) + " (" + ext + ")";
    }
    lines.push_back({Style::Normal, ""});
    if (showsMovieFacts(format)) {
        // A Flash export counts the whole project, the other formats only what they export.
        const int64_t frames = format == export_format::kFlash ? project.getTotalDuration()
                                                               : project.getExportDuration();
        lines.push_back({Style::Normal, "Duration:\t" + summaryDuration(frames) + " (hh:mm:ss)"});
    }
    lines.push_back({Style::Normal, "Size:\t" + formatFileSize(total) + " (total) " + remark});
    lines.push_back({Style::Normal, ""});
    if (showsMovieFacts(format)) {
        int w = project.width();
        int h = project.height();
        const bool mp4 = format == export_format::kMp4Flash || format == export_format::kMp4Html5;
        if (mp4)
            project.getVideoSize(w, h);
        if (format == export_format::kVideo) {
            const TKVideoOptions& v = s.videoOptions;
            if (v.customSize) {
                w = v.width;
                h = v.height;
            }
            static constexpr int kSteps[] = {1, 2, 16, 2};
            // The step is chosen by the video format, and codes above 3 share the last entry. With
            // step 2 a width of 853 becomes 854, with step 16 a height of 1080 becomes 1088.
            const int step = kSteps[std::min<int>(v.format, 3)];
            w = roundUp(w, step);
            h = roundUp(h, step);
        }
        lines.push_back({Style::Normal, "Video Dimensions:\t" + dimensions(w, h)});
        // The total adds the player bar and the menu, so it is left out for plain video and for an
        // MP4 without a page. A negative menu height counts as zero: 640x480 with a bar of 30
        // gives 640x510.
        if (format != export_format::kVideo && (!mp4 || s.swfInfo.withHtml))
            lines.push_back(
                {Style::Normal,
                 "Total Dimensions:\t" + dimensions(w, h + project.getPlayerBarHeight() +
                                                           std::max(0, project.menuHeight()))});
    }
    return summary;
}

} // namespace sc
