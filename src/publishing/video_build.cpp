// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_build.h"

#include "common/common_unit.h"
#include "model/project.h"
#include "publishing/export_progress.h"
#include "publishing/export_run.h"
#include "publishing/html_pages.h"
#include "publishing/video_export.h"

namespace sc {

namespace fs = std::filesystem;

namespace {

TKBuildResult buildVideoFile(TKProject& project, uint8_t format, TKExportProgress& progress,
                             std::vector<fs::path>& outputs, std::string& error) {
    const TKVideoOutput output = videoOutputOf(project, format);
    progress.addTask(output.file.filename().string());
    switch (exportVideoFile(project, output, progress, &error)) {
    case TKVideoExportResult::Written:
        outputs.push_back(output.file);
        progress.endTask();
        return TKBuildResult::Written;
    case TKVideoExportResult::Cancelled:
        return TKBuildResult::Cancelled;
    case TKVideoExportResult::Failed:
        break;
    }
    return TKBuildResult::Failed;
}

// The page and the player shell movie of format 8.
TKBuildResult buildMp4FlashPlayer(TKProject& project, TKExportProgress& progress,
                                  std::vector<fs::path>& outputs, std::string& error) {
    const TKProjectSettings& s = project.settings();
    const fs::path work(project.workFolder());
    const std::string page = s.swfInfo.html.fileName + ".html";
    progress.addTask(page);
    if (!writeFlashHtmlPage(project, work / page, &error, true))
        return TKBuildResult::Failed;
    outputs.push_back(work / page);
    progress.endTask();
    const std::string movie = s.swfInfo.fileName + ".swf";
    progress.addTask(movie);
    const TKBuildResult built = buildMp4PlayerForExport(project, &progress, &error);
    if (built != TKBuildResult::Written)
        return built;
    outputs.push_back(work / movie);
    outputs.push_back(fs::path(ucommon().flashFolder) / kPagePlayerFolder);
    progress.endTask();
    return TKBuildResult::Written;
}

} // namespace

TKBuildResult buildVideoFormat(TKProject& project, TKExportProgress& progress,
                               std::vector<fs::path>& outputs, std::string& error) {
    const TKProjectSettings& s = project.settings();
    const uint8_t format = s.exportFormat;
    if (format == export_format::kMp4Flash && s.swfInfo.withHtml) {
        const TKBuildResult shell = buildMp4FlashPlayer(project, progress, outputs, error);
        if (shell != TKBuildResult::Written)
            return shell;
    }
    return buildVideoFile(project, format, progress, outputs, error);
}

std::vector<std::string> videoFormatFileNames(const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    std::vector<std::string> names;
    if (s.exportFormat == export_format::kMp4Flash && s.swfInfo.withHtml) {
        names.push_back(s.swfInfo.html.fileName + ".html");
        names.push_back(s.swfInfo.fileName + ".swf");
    }
    names.push_back(videoOutputOf(project, s.exportFormat).file.filename().string());
    return names;
}

} // namespace sc
