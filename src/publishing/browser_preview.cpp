// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/browser_preview.h"

#include "common/common_unit.h"
#include "model/project.h"
#include "publishing/html_pages.h"

namespace sc {

namespace fs = std::filesystem;

namespace {

// The player is copied once per working folder: its files do not change
// while the program runs.
Status copyPlayer(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::is_regular_file(to / "ruffle.js", ec))
        return {};
    if (!fs::is_regular_file(from / "ruffle.js", ec))
        return {ErrorKind::Missing, "The page's player is missing (" + from.string() + ")."};
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec)
        return {ErrorKind::Io, "The page's player cannot be copied: " + ec.message()};
    return {};
}

} // namespace

fs::path browserPreviewFolder(const TKProject& project) {
    return fs::path(project.workFolder()) / "browser";
}

Result<fs::path> writeBrowserPreview(const TKProject& project, const fs::path& movie) {
    const fs::path folder = browserPreviewFolder(project);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return Error{ErrorKind::Io,
                     "The folder " + folder.string() + " cannot be made: " + ec.message()};
    // The page of the SWF export, sized for the movie rather than for the
    // MP4 player shell.
    const fs::path page = folder / (project.settings().swfInfo.html.fileName + ".html");
    if (Status written = writeFlashHtmlPage(project, page); !written)
        return written.error();
    const fs::path swf = folder / (project.settings().swfInfo.fileName + ".swf");
    fs::copy_file(movie, swf, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return Error{ErrorKind::Io, "The movie cannot be copied for the browser: " + ec.message()};
    if (Status copied =
            copyPlayer(fs::path(project.context().folders().flashFolder) / kPagePlayerFolder,
                       folder / kPagePlayerFolder);
        !copied)
        return copied.error();
    return page;
}

} // namespace sc
