// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/export_run.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/text_utils.h"
#include "model/project.h"
#include "publishing/export_progress.h"
#include "publishing/html_pages.h"
#include "publishing/movie_build.h"
#include "publishing/transfer_folder.h"

#include <QString>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

std::string withArg(const char* format, const std::string& arg) {
    return QString::fromUtf8(format).arg(QString::fromStdString(arg)).toStdString();
}

fs::path playerFolder() {
    return fs::path(ucommon().flashFolder) / kPagePlayerFolder;
}

} // namespace

std::string exportFormatName(uint8_t format) {
    switch (format) {
    case export_format::kFlash:
        return "Flash";
    case export_format::kStandalone:
        return "Standalone";
    case export_format::kWord:
        return "Word Document";
    case export_format::kImages:
        return "Image Files";
    case export_format::kVideo:
        return "Video";
    case export_format::kMp4Flash:
        return "MP4 + Flash Player";
    case export_format::kMp4Html5:
        return "MP4 + HTML5 Player";
    default:
        return "Format " + std::to_string(format);
    }
}

bool exportFormatAvailable(uint8_t format) {
    return format == export_format::kFlash;
}

TMExport::TMExport(TKProject& project, TKExportProgress& progress)
    : m_project(project), m_progress(progress) {}

bool TMExport::fail(const std::string& text) {
    m_progress.addError(text);
    m_failed = true;
    return false;
}

bool TMExport::checkDestination() {
    const TKByteSet& t = m_project.settings().transfer;
    if (!t.test(kTransferFolder) && !t.test(kTransferFtp) && !t.test(kTransferEmail))
        return fail("No destination is selected");
    return true;
}

bool TMExport::checkAvailable() {
    const TKProjectSettings& s = m_project.settings();
    bool ok = true;
    if (!exportFormatAvailable(s.exportFormat)) {
        ok = fail(withArg("The %1 format is not available yet: nothing was exported.",
                          exportFormatName(s.exportFormat)));
    } else if (s.swfInfo.withHtml) {
        if (s.lmsData.enabled)
            ok = fail("SCORM and AICC packages are not available yet: nothing was exported.");
        std::error_code ec;
        if (!fs::is_regular_file(playerFolder() / "ruffle.js", ec))
            ok = fail("The SWF player of HTML pages is missing from the data folder (" +
                      playerFolder().string() + "): nothing was exported.");
    }
    if (s.transfer.test(kTransferFtp))
        ok = fail("FTP upload is not available yet: nothing was exported.");
    if (s.transfer.test(kTransferEmail))
        ok = fail("Sending by e-mail is not available yet: nothing was exported.");
    return ok;
}

bool TMExport::checkFolder() {
    const TKProjectSettings& s = m_project.settings();
    if (!s.transfer.test(kTransferFolder))
        return true;
    std::string location = s.outputFolder;
    m_replacedLocation.clear();
    if (isWindowsPath(location)) {
        // A project made on Windows: its folder cannot exist here, so the
        // movie goes to the default movies folder, and the run says so.
        m_replacedLocation = location;
        location = getDefaultMoviesFolder();
    }
    if (!location.empty() && location.back() != '/')
        location += '/';
    m_outputFolder = s.exportInFolder ? buildExportFolder(location, m_project.fileName(),
                                                          m_project.name(), s.exportFormat)
                                      : location;
    if (location.empty() || location.front() != '/' || !forceFolderPath(location, m_outputFolder))
        return fail("Location does not exist");
    if (!m_replacedLocation.empty())
        m_progress.addTask(locationNote(), true);
    return true;
}

std::string TMExport::locationNote() const {
    if (m_replacedLocation.empty())
        return {};
    return QString::fromUtf8("The export location %1 is a Windows folder: the movie is written "
                             "to %2 instead.")
        .arg(QString::fromStdString(m_replacedLocation), QString::fromStdString(m_outputFolder))
        .toStdString();
}

bool TMExport::checkOutputNames() {
    const TKProjectSettings& s = m_project.settings();
    bool ok = true;
    auto check = [&](const std::string& name, const char* label) {
        if (!hasNonSpaceText(name))
            ok = fail(withArg("%1 is empty", label));
        else if (!isUsableOutputName(name))
            ok = fail(withArg("%1 is not a usable file name", label));
    };
    switch (s.exportFormat) {
    case export_format::kFlash:
    case export_format::kMp4Flash:
    case export_format::kMp4Html5:
        check(s.swfInfo.fileName, s.exportFormat == export_format::kFlash      ? "SWF File Name"
                                  : s.exportFormat == export_format::kMp4Flash ? "MP4 File Name"
                                                                               : "Video File Name");
        if (s.swfInfo.withHtml)
            check(s.swfInfo.html.fileName, "HTML File Name");
        break;
    case export_format::kStandalone:
        check(s.projectorOptions.fileName, "Standalone File Name");
        break;
    case export_format::kImages:
        if (s.imagesOptions.withHtml)
            check(s.imagesOptions.htmlFileName, "HTML File Name(Image Files)");
        break;
    case export_format::kWord:
        check(s.docOptions.fileName, "DOC File Name");
        break;
    case export_format::kVideo:
        check(s.videoOptions.fileName, "Video File Name");
        break;
    default:
        break;
    }
    return ok;
}

std::vector<std::string> TMExport::targetFileNames() const {
    const TKProjectSettings& s = m_project.settings();
    std::vector<std::string> names;
    if (s.exportFormat == export_format::kFlash) {
        if (s.swfInfo.withHtml)
            names.push_back(s.swfInfo.html.fileName + ".html");
        names.push_back(s.swfInfo.fileName + ".swf");
    }
    return names;
}

bool TMExport::checkFilesNotInUse() {
    if (!m_project.settings().transfer.test(kTransferFolder))
        return true;
    bool ok = true;
    for (const std::string& name : targetFileNames())
        if (fileInUse(fs::path(m_outputFolder) / name))
            ok = fail(withArg("%1 is being used by another program.\r\nClose any programs that "
                              "might be using the file and try again.",
                              name));
    return ok;
}

bool TMExport::buildFlash() {
    const TKProjectSettings& s = m_project.settings();
    const fs::path work(m_project.workFolder());
    if (s.swfInfo.withHtml) {
        const std::string page = s.swfInfo.html.fileName + ".html";
        m_progress.addTask(page);
        std::string error;
        if (!writeFlashHtmlPage(m_project, work / page, &error)) {
            fail("File cannot be created");
            if (!error.empty())
                m_progress.addError(error);
            return false;
        }
        m_outputs.push_back(work / page);
        m_progress.endTask();
    }
    const std::string movie = s.swfInfo.fileName + ".swf";
    m_progress.addTask(movie);
    std::string error;
    switch (buildMovieForExport(m_project, &m_progress, &error)) {
    case TKBuildResult::Written:
        break;
    case TKBuildResult::Cancelled:
        m_failed = true;
        return false;
    case TKBuildResult::Failed:
        fail("File cannot be created");
        if (!error.empty())
            m_progress.addError(error);
        return false;
    }
    m_outputs.push_back(work / movie);
    if (s.swfInfo.withHtml)
        m_outputs.push_back(playerFolder());
    m_progress.endTask();
    return true;
}

bool TMExport::buildOutputs() {
    m_progress.addHeading("Build");
    switch (m_project.settings().exportFormat) {
    case export_format::kFlash:
        return buildFlash();
    default:
        return fail(withArg("The %1 format is not available yet: nothing was exported.",
                            exportFormatName(m_project.settings().exportFormat)));
    }
}

void TMExport::sumOutputSizes() {
    m_progress.setBytesTotal(outputsSize(m_outputs));
    m_progress.setBytesDone(0);
}

bool TMExport::copyToFolder() {
    if (!sc::copyToFolder(m_outputs, m_outputFolder, m_progress)) {
        m_failed = true;
        return false;
    }
    if (m_project.settings().exportFormat == export_format::kFlash)
        addFlashTrustPath(m_outputFolder);
    return true;
}

bool TMExport::run() {
    m_failed = false;
    m_outputs.clear();
    if (!checkDestination() || !checkAvailable() || !checkFolder() || !checkOutputNames() ||
        !checkFilesNotInUse())
        return false;
    if (!buildOutputs())
        return false;
    const TKByteSet& t = m_project.settings().transfer;
    m_progress.addSeparator();
    m_progress.addHeading("Transfer");
    if (t.test(kTransferFolder) || t.test(kTransferFtp))
        sumOutputSizes();
    if (t.test(kTransferFolder) && !copyToFolder())
        return false;
    m_progress.setBar(100);
    return true;
}

} // namespace sc
