// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/browser_preview.h"

#include "common/common_unit.h"
#include "model/project.h"
#include "publishing/html_pages.h"

namespace sc {

namespace fs = std::filesystem;

namespace {

std::string fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return {};
}

// The player is copied once per working folder: its files do not change
// while the program runs.
bool copyPlayer(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    if (fs::is_regular_file(to / "ruffle.js", ec))
        return true;
    if (!fs::is_regular_file(from / "ruffle.js", ec)) {
        fail(error, "The page's player is missing (" + from.string() + ").");
        return false;
    }
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        fail(error, "The page's player cannot be copied: " + ec.message());
        return false;
    }
    return true;
}

} // namespace

fs::path browserPreviewFolder(const TKProject& project) {
    return fs::path(project.workFolder()) / "browser";
}

fs::path writeBrowserPreview(const TKProject& project, const fs::path& movie, std::string* error) {
    const fs::path folder = browserPreviewFolder(project);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return fail(error, "The folder " + folder.string() + " cannot be made: " + ec.message());
    const fs::path page = folder / (project.settings().swfInfo.html.fileName + ".html");
    if (!writeFlashHtmlPage(project, page, error))
        return {};
    const fs::path swf = folder / (project.settings().swfInfo.fileName + ".swf");
    fs::copy_file(movie, swf, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return fail(error, "The movie cannot be copied for the browser: " + ec.message());
    if (!copyPlayer(fs::path(project.context().folders().flashFolder) / kPagePlayerFolder,
                    folder / kPagePlayerFolder, error))
        return {};
    return page;
}

} // namespace sc
