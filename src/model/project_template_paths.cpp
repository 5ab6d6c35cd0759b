// SPDX-License-Identifier: GPL-3.0-or-later
// Template paths of the settings: relative to their template folder, or outside it once approved.
#include "model/project.h"

#include "common/common_unit.h"
#include "common/path_resolver.h"

#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Decides which file each of the four template settings may name. checkTemplatePaths sorts the
// stored values: one inside its template folder becomes a relative name, the others go on the list
// of outside paths, and any earlier approval is withdrawn. templateFile later turns a value into a
// path and gives an outside one only while m_outsidePathsApproved is set. Both use the same
// mappings from folder kind to settings field and to folder on disk.
std::string* templateField(TKProjectSettings& s, TKTemplateFolder folder) {
    switch (folder) {
    case TKTemplateFolder::Html:
        return &s.swfInfo.html.templatePath;
    case TKTemplateFolder::Aicc:
        return &s.lmsData.aiccTemplate;
    case TKTemplateFolder::Scorm12:
        return &s.lmsData.scorm12Template;
    case TKTemplateFolder::Scorm2004:
        return &s.lmsData.scorm2004Template;
    }
    return nullptr;
}

const std::string& templateFolderPath(TKTemplateFolder folder) {
    const UCommon& c = ucommon();
    switch (folder) {
    case TKTemplateFolder::Aicc:
        return c.aiccFolder;
    case TKTemplateFolder::Scorm12:
        return c.scorm12Folder;
    case TKTemplateFolder::Scorm2004:
        return c.scorm13Folder;
    case TKTemplateFolder::Html:
        break;
    }
    return c.htmlTemplatesFolder;
}

constexpr TKTemplateFolder kTemplateFolders[] = {TKTemplateFolder::Html, TKTemplateFolder::Aicc,
                                                 TKTemplateFolder::Scorm12,
                                                 TKTemplateFolder::Scorm2004};

bool isDriveLetterPath(const std::string& p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

} // namespace

// ---- Template paths ----------------------------------------------------------

void TKProject::checkTemplatePaths() {
    m_outsidePaths.clear();
    m_outsidePathsApproved = false;
    for (TKTemplateFolder which : kTemplateFolders) {
        std::string& value = *templateField(m_settings, which);
        // An empty value, or one normaliseStoredName accepts, stays as it is and off the outside
        // list.
        if (value.empty() || normaliseStoredName(value))
            continue;
        const std::string& folder = templateFolderPath(which);
        if (!isDriveLetterPath(value) && !folder.empty()) {
            std::error_code ec1, ec2;
            // weakly_canonical resolves the part of a path that exists, so a template missing on
            // disk can still be compared. With the folder /t/html, the value /t/html/a/b.htm
            // becomes a/b.htm.
            const fs::path base = fs::weakly_canonical(fs::path(folder), ec1);
            const fs::path file = fs::weakly_canonical(fs::path(value), ec2);
            if (!ec1 && !ec2) {
                const fs::path rel = file.lexically_relative(base);
                if (!rel.empty() && normaliseStoredName(rel.string())) {
                    value = rel.string();
                    continue;
                }
            }
        }
        m_outsidePaths.push_back({which, value});
    }
}

std::optional<fs::path> TKProject::templateFile(TKTemplateFolder which) const {
    // The cast only lets the non-const lookup serve this const method; the value is read, not
    // changed.
    const std::string& value = *templateField(const_cast<TKProjectSettings&>(m_settings), which);
    if (value.empty())
        return std::nullopt;
    if (normaliseStoredName(value))
        return resolveStoredName(templateFolderPath(which), value);
    // An outside path must be approved and start with a slash; one with a drive letter gives no
    // file even after approval.
    if (!m_outsidePathsApproved || isDriveLetterPath(value) || value.front() != '/')
        return std::nullopt;
    return fs::path(value);
}

} // namespace sc
