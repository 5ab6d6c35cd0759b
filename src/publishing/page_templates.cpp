// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/page_templates.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/path_resolver.h"
#include "platform/atomic_file.h"

#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Finds, reads and writes the texts that pages are built from, for page templates chosen by kind
// and for image styles chosen by name. A read tries the project's working folder, then the user's
// data folder, then the shipped file. A copy that exists but cannot be read falls through to the
// next place, and only when the last one fails does the caller get an error. The path helpers
// answer an empty path when a place does not exist, and readers and writers test for that before
// they touch a file. Saving a project's own text first reads the default, to decide between
// writing a copy and removing it.
const std::string& storedName(const TKProjectSettings& s, TKTemplateFolder kind) {
    switch (kind) {
    case TKTemplateFolder::Aicc:
        return s.lmsData.aiccTemplate;
    case TKTemplateFolder::Scorm12:
        return s.lmsData.scorm12Template;
    case TKTemplateFolder::Scorm2004:
        return s.lmsData.scorm2004Template;
    case TKTemplateFolder::Html:
        break;
    }
    return s.swfInfo.html.templatePath;
}

// These names are part of paths on disk: the folder below "Templates" and the start of the
// project's own file name. Scorm2004 maps to "Scorm13", so its own page is "Scorm13 page.hmod".
// Files saved under a name are no longer found once it changes here.
const char* kindName(TKTemplateFolder kind) {
    switch (kind) {
    case TKTemplateFolder::Aicc:
        return "AICC";
    case TKTemplateFolder::Scorm12:
        return "Scorm12";
    case TKTemplateFolder::Scorm2004:
        return "Scorm13";
    case TKTemplateFolder::Html:
        break;
    }
    return "HTML";
}

// Makes texts comparable whatever their line ends: "a\r\nb" and "a\nb" both become "a\nb". It
// serves comparisons only; the text that gets written keeps its returns.
std::string withoutReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The result of creating the folders is not looked at, since a folder that could not be made shows
// up as a failed write just after. The error then carries the file's path in front of the cause.
Status writeText(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const Status written = writeFileAtomically(file, text.data(), text.size());
    if (written)
        return {};
    return written.error().prefixed("File cannot be created\n" + file.string() + ": ");
}

Status noUserPlace() {
    return {ErrorKind::Missing, "The template has no place in the user's data folder."};
}

// A style name is one file name: no folder part, no leading dot.
bool plainStyleName(const std::string& style) {
    return !style.empty() && style.front() != '.' && style.find('/') == std::string::npos;
}

fs::path userStyleFolder(const TKProject& project) {
    const std::string& home = project.context().folders().appDataFolder;
    return home.empty() ? fs::path() : fs::path(home) / "Templates" / "Image Styles";
}

// An empty path stands for two cases, no user data folder and a style that is not a plain file
// name, so callers need a single test.
fs::path userImageStyle(const TKProject& project, const std::string& style) {
    const fs::path folder = userStyleFolder(project);
    return folder.empty() || !plainStyleName(style) ? fs::path() : folder / (style + ".html");
}

} // namespace

// The order of the tests matters: the SCORM version counts only when SCORM itself is on. With LMS
// enabled, scorm false and scorm2004 true, the kind is still Aicc.
TKTemplateFolder pageTemplateKind(const TKProject& project) {
    const TLMSData& lms = project.settings().lmsData;
    if (!lms.enabled)
        return TKTemplateFolder::Html;
    return !lms.scorm               ? TKTemplateFolder::Aicc
           : lms.manifest.scorm2004 ? TKTemplateFolder::Scorm2004
                                    : TKTemplateFolder::Scorm12;
}

// With the data folder "/u", the kind Scorm2004 and the stored name "page.htm" this gives
// "/u/Templates/Scorm13/page.htm". The file need not exist.
fs::path userPageTemplate(const TKProject& project, TKTemplateFolder kind) {
    const std::string& home = project.context().folders().appDataFolder;
    const auto name = normaliseStoredName(storedName(project.settings(), kind));
    if (home.empty() || !name)
        return {};
    return fs::path(home) / "Templates" / kindName(kind) / *name;
}

fs::path ownPageTemplate(const TKProject& project, TKTemplateFolder kind) {
    return fs::path(project.workFolder()) / (std::string(kindName(kind)) + " page.hmod");
}

Result<std::string> defaultPageTemplateText(const TKProject& project, TKTemplateFolder kind) {
    // The overload with an error code keeps the file test from throwing. The code is not read,
    // because a failed test answers false and the search goes on.
    std::error_code ec;
    const fs::path user = userPageTemplate(project, kind);
    if (!user.empty() && fs::is_regular_file(user, ec))
        if (auto text = readFileToString(user.string()))
            return std::move(*text);
    const auto shipped = project.templateFile(kind);
    if (auto text = shipped ? readFileToString(shipped->string()) : std::nullopt)
        return std::move(*text);
    // The message names the full path when the shipped file was located, otherwise the name as the
    // settings hold it.
    return Error{ErrorKind::Missing,
                 "The page template " +
                     (shipped ? shipped->string() : storedName(project.settings(), kind)) +
                     " cannot be read."};
}

Result<std::string> pageTemplateText(const TKProject& project, TKTemplateFolder kind) {
    std::error_code ec;
    const fs::path own = ownPageTemplate(project, kind);
    if (fs::is_regular_file(own, ec))
        if (auto text = readFileToString(own.string()))
            return std::move(*text);
    return defaultPageTemplateText(project, kind);
}

// The comparison is with the current default, which may be the user's version rather than the
// shipped file. When no default can be read there is nothing to compare with, and the text is
// written.
Status setOwnPageTemplate(const TKProject& project, TKTemplateFolder kind,
                          const std::string& text) {
    const fs::path own = ownPageTemplate(project, kind);
    const auto standard = defaultPageTemplateText(project, kind);
    if (standard && withoutReturns(*standard) == withoutReturns(text)) {
        std::error_code ec;
        fs::remove(own, ec);
        return {};
    }
    return writeText(own, text);
}

// Replaces the user's version without comparing. The project's own copy is left alone, so
// pageTemplateText still prefers that one where it exists.
Status setUserPageTemplate(const TKProject& project, TKTemplateFolder kind,
                           const std::string& text) {
    const fs::path user = userPageTemplate(project, kind);
    if (user.empty())
        return noUserPlace();
    return writeText(user, text);
}

std::vector<std::string> imageStyleNames(const TKProject& project) {
    const auto flashPage = normaliseStoredName(project.settings().swfInfo.html.templatePath);
    std::vector<std::string> names;
    for (const fs::path& folder :
         {fs::path(project.context().folders().htmlTemplatesFolder), userStyleFolder(project)}) {
        std::error_code ec;
        // A folder that is unset or missing adds no names, so a user without own styles gets just
        // the shipped ones.
        if (folder.empty() || !fs::is_directory(folder, ec))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
            const fs::path& file = entry.path();
            // The extension is compared exactly, so "Blue.HTML" is not listed. The Flash page's
            // file name is left out of both folders.
            if (file.extension() != ".html" || !entry.is_regular_file(ec) ||
                (flashPage && file.filename() == *flashPage))
                continue;
            names.push_back(file.stem().string());
        }
    }
    // unique drops only equal neighbours, so the sort has to come first. A style in both folders
    // is listed once: Blue, Gray, Blue becomes Blue, Blue, Gray and then Blue, Gray.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Joins the name without checking it; the functions below test plainStyleName before they use the
// file.
fs::path ownImageStyle(const TKProject& project, const std::string& style) {
    return fs::path(project.workFolder()) / (style + ".hmod");
}

Result<std::string> defaultImageStyleText(const TKProject& project, const std::string& style) {
    std::error_code ec;
    const fs::path user = userImageStyle(project, style);
    if (!user.empty() && fs::is_regular_file(user, ec))
        if (auto text = readFileToString(user.string()))
            return std::move(*text);
    const fs::path shipped =
        fs::path(project.context().folders().htmlTemplatesFolder) / (style + ".html");
    // A name that is not plain was already refused for the user's folder, and here it skips the
    // shipped one too, so it ends in the error with no file read.
    if (auto text = plainStyleName(style) ? readFileToString(shipped.string()) : std::nullopt)
        return std::move(*text);
    return Error{ErrorKind::Missing, "The page template " + shipped.string() + " cannot be read."};
}

Result<std::string> imageStyleText(const TKProject& project, const std::string& style) {
    std::error_code ec;
    const fs::path own = ownImageStyle(project, style);
    if (plainStyleName(style) && fs::is_regular_file(own, ec))
        if (auto text = readFileToString(own.string()))
            return std::move(*text);
    return defaultImageStyleText(project, style);
}

Status setOwnImageStyle(const TKProject& project, const std::string& style,
                        const std::string& text) {
    // Checked first, since the name becomes part of the path that is removed or written below.
    if (!plainStyleName(style))
        return {ErrorKind::Malformed, "The page style \"" + style + "\" is not a file name."};
    const fs::path own = ownImageStyle(project, style);
    const auto standard = defaultImageStyleText(project, style);
    if (standard && withoutReturns(*standard) == withoutReturns(text)) {
        std::error_code ec;
        fs::remove(own, ec);
        return {};
    }
    return writeText(own, text);
}

Status setUserImageStyle(const TKProject& project, const std::string& style,
                         const std::string& text) {
    const fs::path user = userImageStyle(project, style);
    if (user.empty())
        return noUserPlace();
    return writeText(user, text);
}

} // namespace sc
