// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_build.h"

#include "common/common_unit.h"
#include "model/project.h"
#include "publishing/export_progress.h"
#include "publishing/export_run.h"
#include "publishing/html5_page.h"
#include "publishing/html_pages.h"
#include "publishing/video_export.h"

namespace sc {

namespace fs = std::filesystem;

namespace {

// Makes the files of a video export in the order page, player files, video, and records in outputs
// what was made. buildVideoFormat chooses the page builder from the format and the page setting,
// then calls this function for the video, so trouble with the page shows before the long encoding.
// A failing step returns at once: its task line is not ended, and entries added earlier stay in
// outputs. videoFormatFileNames repeats the same choice without building anything, so a file added
// to a builder needs its name there too.
Status buildVideoFile(TKProject& project, uint8_t format, TKExportProgress& progress,
                      std::vector<fs::path>& outputs) {
    const TKVideoOutput output = videoOutputOf(project, format);
    progress.addTask(output.file.filename().string());
    Status exported = exportVideoFile(project, output, progress);
    if (exported) {
        outputs.push_back(output.file);
        progress.endTask();
    }
    return exported;
}

// The page and the player shell movie of format 8.
Status buildMp4FlashPlayer(TKProject& project, TKExportProgress& progress,
                           std::vector<fs::path>& outputs) {
    const TKProjectSettings& s = project.settings();
    const fs::path work(project.workFolder());
    const std::string page = s.swfInfo.html.fileName + ".html";
    progress.addTask(page);
    if (Status written = writeFlashHtmlPage(project, work / page, true); !written)
        return written;
    outputs.push_back(work / page);
    progress.endTask();
    const std::string movie = s.swfInfo.fileName + ".swf";
    progress.addTask(movie);
    if (Status built = buildMp4PlayerForExport(project, &progress); !built)
        return built;
    outputs.push_back(work / movie);
    // This entry lies under the flash folder, not the working folder, so code that reads outputs
    // cannot assume one common parent.
    outputs.push_back(fs::path(project.context().folders().flashFolder) / kPagePlayerFolder);
    progress.endTask();
    return {};
}

// The page of format 9, its poster (the first scene's picture) and the
// player's files from the data folder. A poster that cannot be made is left
// out, and an older one is taken from the output folder, so that the page is
// never shown with a stale picture.
Status buildHtml5Player(TKProject& project, const std::string& outputFolder,
                        TKExportProgress& progress, std::vector<fs::path>& outputs) {
    const TKProjectSettings& s = project.settings();
    const fs::path work(project.workFolder());
    const std::string page = s.swfInfo.html.fileName + ".html";
    progress.addTask(page);
    if (Status written = writeHtml5Page(project, work / page); !written)
        return written;
    outputs.push_back(work / page);
    progress.endTask();

    const std::string poster = s.swfInfo.html.fileName + ".png";
    std::error_code ec;
    // A failed poster is no error. Its task line is added after the picture exists, so a poster
    // that was left out shows no line.
    if (project.saveFirstScenePreview(work / poster)) {
        outputs.push_back(work / poster);
        progress.addTask(poster);
        progress.endTask();
    } else if (!outputFolder.empty()) {
        // The test for an empty folder matters: an empty path joined with the poster's name would
        // be a relative path and would remove a file in the current directory. A failed removal is
        // ignored.
        fs::remove(fs::path(outputFolder) / poster, ec);
    }
    for (const char* name : kHtml5PlayerFiles) {
        const fs::path file = fs::path(project.context().folders().html5Folder) / name;
        progress.addTask(name);
        // A file that cannot be examined counts as missing too, and the build stops before any
        // video is encoded.
        if (!fs::is_regular_file(file, ec))
            return {ErrorKind::Missing,
                    "The HTML5 player file " + file.string() + " is missing from the data folder."};
        outputs.push_back(file);
        progress.endTask();
    }
    return {};
}

} // namespace

Status buildVideoFormat(TKProject& project, const std::string& outputFolder,
                        TKExportProgress& progress, std::vector<fs::path>& outputs) {
    const TKProjectSettings& s = project.settings();
    const uint8_t format = s.exportFormat;
    // A default Status means success, so a format without a page goes straight on to the video.
    Status page;
    if (format == export_format::kMp4Flash && s.swfInfo.withHtml)
        page = buildMp4FlashPlayer(project, progress, outputs);
    else if (format == export_format::kMp4Html5 && s.swfInfo.withHtml)
        page = buildHtml5Player(project, outputFolder, progress, outputs);
    if (!page)
        return page;
    return buildVideoFile(project, format, progress, outputs);
}

std::vector<std::string> videoFormatFileNames(const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    std::vector<std::string> names;
    // These conditions must match those in buildVideoFormat. With a page, format 9 gives six
    // names: the page, the poster, three player files and the video. The poster is listed even if
    // it could not be made.
    if (s.exportFormat == export_format::kMp4Flash && s.swfInfo.withHtml) {
        names.push_back(s.swfInfo.html.fileName + ".html");
        names.push_back(s.swfInfo.fileName + ".swf");
    } else if (s.exportFormat == export_format::kMp4Html5 && s.swfInfo.withHtml) {
        names.push_back(s.swfInfo.html.fileName + ".html");
        names.push_back(s.swfInfo.html.fileName + ".png");
        names.insert(names.end(), std::begin(kHtml5PlayerFiles), std::end(kHtml5PlayerFiles));
    }
    // Taken from videoOutputOf, as in buildVideoFile, so the name and extension agree with the
    // file that is written.
    names.push_back(videoOutputOf(project, s.exportFormat).file.filename().string());
    return names;
}

} // namespace sc
