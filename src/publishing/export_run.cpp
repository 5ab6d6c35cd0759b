// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/export_run.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/text_utils.h"
#include "model/project.h"
#include "platform/sibling_program.h"
#include "publishing/export_progress.h"
#include "publishing/html_pages.h"
#include "publishing/image_sequence.h"
#include "publishing/lms_package.h"
#include "publishing/movie_build.h"
#include "publishing/projector_writer.h"
#include "publishing/transfer_folder.h"
#include "publishing/transfer_remote.h"
#include "publishing/video_build.h"
#include "publishing/word_handout.h"

#include <QString>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Runs an export in three stages: checks of the project's settings, the build of the chosen format
// in the working folder, and the transfer of the results. The steps share state, so run calls them
// in a fixed order: checkFolder sets m_outputFolder, which the in-use check, the video build and
// the folder copy read, and the build steps fill m_outputs, which the transfers consume. A step
// that cannot go on returns false with m_failed set, mostly through fail, which also writes the
// error line, and run stops there. The free functions answer questions about formats and paths
// that several steps must answer alike.
std::string withArg(const char* format, const std::string& arg) {
    return QString::fromUtf8(format).arg(QString::fromStdString(arg)).toStdString();
}

// Both checkAvailable and buildFlash take the folder from here, so the folder that is tested for
// the player is the one that is later handed to the transfer.
fs::path playerFolder(const TKProject& project) {
    return fs::path(project.context().folders().flashFolder) / kPagePlayerFolder;
}

// Only a projector for Windows (the platform byte 0) gets its CD autorun file.
bool withAutorun(const TKProjectSettings& s) {
    // targetFileNames and buildStandalone both ask this, which keeps the list of expected files in
    // step with what is really built.
    return s.projectorOptions.system == 0 && s.projectorOptions.autorun;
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
        // An unknown code still gets a readable name, since the refusal messages quote it: 12
        // gives "Format 12".
        return "Format " + std::to_string(format);
    }
}

// Keep this list in step with the switch in buildOutputs. A code accepted here without a case
// there passes the checks and is refused only after the build heading has been written.
bool exportFormatAvailable(uint8_t format) {
    return format == export_format::kFlash || format == export_format::kImages ||
           format == export_format::kWord || format == export_format::kVideo ||
           format == export_format::kMp4Flash || format == export_format::kMp4Html5 ||
           format == export_format::kStandalone;
}

// Only references are kept, so the project and the progress object must outlive the export.
TMExport::TMExport(TKProject& project, TKExportProgress& progress)
    : m_project(project), m_progress(progress) {}

// The result is false in every case, so a step can report and leave in one statement, or store the
// result in ok and go on looking for more problems.
bool TMExport::fail(const std::string& text) {
    m_progress.addError(text);
    m_failed = true;
    return false;
}

// One destination is enough. Several may be set together, and run then serves them one after the
// other.
bool TMExport::checkDestination() {
    const TKByteSet& t = m_project.settings().transfer;
    if (!t.test(kTransferFolder) && !t.test(kTransferFtp) && !t.test(kTransferEmail))
        return fail("No destination is selected");
    return true;
}

// The tests form one chain, so at most one problem is reported: first the format itself, then the
// helper that format needs. A page around an HTML5 video needs no SWF player and is not held up by
// its absence.
bool TMExport::checkAvailable() {
    const TKProjectSettings& s = m_project.settings();
    bool ok = true;
    if (!exportFormatAvailable(s.exportFormat)) {
        ok = fail(withArg("The %1 format is not available yet: nothing was exported.",
                          exportFormatName(s.exportFormat)));
    } else if (s.exportFormat == export_format::kStandalone) {
        if (!siblingProgramExists(kProjectorProgram))
            ok = fail("The projector program " + siblingProgramPath(kProjectorProgram).string() +
                      " is missing: nothing was exported.");
    } else if (s.swfInfo.withHtml && (s.exportFormat == export_format::kFlash ||
                                      s.exportFormat == export_format::kMp4Flash)) {
        // With an error code the test gives false for a path that cannot be read, where the plain
        // overload would throw.
        std::error_code ec;
        if (!fs::is_regular_file(playerFolder(m_project) / "ruffle.js", ec))
            ok = fail("The SWF player of HTML pages is missing from the data folder (" +
                      playerFolder(m_project).string() + "): nothing was exported.");
    }
    return ok;
}

// Settles m_outputFolder and makes the folder, so it has to come before checkFilesNotInUse and the
// build. Without the folder destination it succeeds at once and touches neither the disk nor the
// members.
bool TMExport::checkFolder() {
    const TKProjectSettings& s = m_project.settings();
    if (!s.transfer.test(kTransferFolder))
        return true;
    std::string location = s.outputFolder;
    // Cleared first, so that a replacement noted by an earlier run is not reported again for a
    // location that is now usable.
    m_replacedLocation.clear();
    if (isWindowsPath(location)) {
        // A project made on Windows: its folder cannot exist here, so the
        // movie goes to the default movies folder, and the run says so.
        m_replacedLocation = location;
        location = getDefaultMoviesFolder();
    }
    // Callers rely on the closing slash: "/srv/movies" becomes "/srv/movies/". An empty location
    // is left empty so that the test below can refuse it.
    if (!location.empty() && location.back() != '/')
        location += '/';
    m_outputFolder = s.exportInFolder ? buildExportFolder(location, m_project.fileName(),
                                                          m_project.name(), s.exportFormat)
                                      : location;
    // The order of the tests matters: front() needs a non-empty string, and a relative location is
    // refused before a folder is made for it.
    if (location.empty() || location.front() != '/' || !forceFolderPath(location, m_outputFolder))
        return fail("Location does not exist");
    // The note names both the old and the new place, so it can be added only once m_outputFolder
    // is final and the folder exists.
    if (!m_replacedLocation.empty())
        m_progress.addTask(locationNote(), true);
    return true;
}

// Both values go into a single arg call, which fills the two markers in one pass. With two chained
// calls, a "%2" inside the stored location would be taken for the second marker.
std::string TMExport::locationNote() const {
    if (m_replacedLocation.empty())
        return {};
    return QString::fromUtf8("The export location %1 is a Windows folder: the movie is written "
                             "to %2 instead.")
        .arg(QString::fromStdString(m_replacedLocation), QString::fromStdString(m_outputFolder))
        .toStdString();
}

// Looks only at the names the chosen format uses, and goes on after a bad one, so that a wrong
// movie name and a wrong page name are both reported in the same run.
bool TMExport::checkOutputNames() {
    const TKProjectSettings& s = m_project.settings();
    bool ok = true;
    // A name of blanks gets the "is empty" message, which is why that test comes before the one
    // for usable names. The label is the option's caption, as in "SWF File Name is empty".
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

// Gives bare names without a folder, from the settings alone, so it can be called before anything
// is built. Flash with a page "index" and a movie "demo" gives "index.html" and "demo.swf". An
// image export gives an empty list, so the in-use check has nothing to test for it.
std::vector<std::string> TMExport::targetFileNames() const {
    const TKProjectSettings& s = m_project.settings();
    std::vector<std::string> names;
    if (s.exportFormat == export_format::kFlash) {
        if (s.swfInfo.withHtml)
            names.push_back(s.swfInfo.html.fileName + ".html");
        names.push_back(s.swfInfo.fileName + ".swf");
    } else if (s.exportFormat == export_format::kWord) {
        names.push_back(s.docOptions.fileName + ".docx");
    } else if (s.exportFormat == export_format::kStandalone) {
        names.push_back(s.projectorOptions.fileName + ".exe");
        if (withAutorun(s))
            names.push_back("autorun.inf");
    } else if (s.exportFormat == export_format::kVideo ||
               s.exportFormat == export_format::kMp4Flash ||
               s.exportFormat == export_format::kMp4Html5) {
        names = videoFormatFileNames(m_project);
    }
    return names;
}

// Needs the m_outputFolder that checkFolder has set. It matters only for the folder destination,
// and it runs before the build so that a long build is not wasted on a file that cannot be
// replaced. Each busy file gets its own message.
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

bool TMExport::buildSucceeded(const Status& built) {
    if (built)
        return true;
    // A cancelled build counts as failed, so nothing is transferred, but no error line is written
    // for it.
    if (built.kind() == ErrorKind::Cancelled) {
        m_failed = true;
        return false;
    }
    // The general line comes first and the builder's reason below it. The reason goes straight to
    // addError because fail has already set the flag, and an empty reason adds no blank line.
    fail("File cannot be created");
    if (!built.message().empty())
        m_progress.addError(built.message());
    return false;
}

// Works in two stages: the movie is built into the working folder, then the projector program and
// that movie are joined into one file. The intermediate ".swf" is not put into m_outputs, so it is
// not transferred.
bool TMExport::buildStandalone() {
    const TKProjectSettings& s = m_project.settings();
    const TKProjectorOptions& p = s.projectorOptions;
    const fs::path work(m_project.workFolder());
    m_progress.addTask(p.fileName + ".exe");
    const fs::path swf = work / (p.fileName + ".swf");
    if (!buildSucceeded(buildMovieForExport(m_project, &m_progress, true, swf)))
        return false;
    fs::path exe = work / p.fileName;
    if (Status written = writeProjector(siblingProgramPath(kProjectorProgram), swf,
                                        {p.titleBar, s.company, s.description, s.name}, exe);
        !written) {
        fail("File cannot be created");
        return written.message().empty() ? false : fail(written.message());
    }
    // The path is recorded only after the write succeeded, and as exe stands after the call.
    m_outputs.push_back(exe);
    m_progress.endTask();
    if (!withAutorun(s))
        return true;
    m_progress.addTask("autorun.inf");
    fs::path autorun = work;
    const fs::path autorunTemplate =
        fs::path(m_project.context().folders().miscFolder) / "autorun.inf";
    // The autorun file has to name the projector, so it is written second and takes the file name
    // from exe rather than from the settings.
    if (Status written = writeAutorunInf(autorunTemplate, exe.filename().string(), autorun);
        !written)
        return fail(written.message());
    m_outputs.push_back(autorun);
    m_progress.endTask();
    return true;
}

// The page is built before the movie, which makes it the first entry of m_outputs. The export
// summary takes the first output as its main file, so with a page that is the page and without one
// the movie.
bool TMExport::buildFlash() {
    const TKProjectSettings& s = m_project.settings();
    const fs::path work(m_project.workFolder());
    if (s.swfInfo.withHtml) {
        const std::string page = s.swfInfo.html.fileName + ".html";
        m_progress.addTask(page);
        if (Status written = writeFlashHtmlPage(m_project, work / page); !written) {
            fail("File cannot be created");
            if (!written.message().empty())
                m_progress.addError(written.message());
            return false;
        }
        m_outputs.push_back(work / page);
        m_progress.endTask();
    }
    const std::string movie = s.swfInfo.fileName + ".swf";
    m_progress.addTask(movie);
    if (!buildSucceeded(buildMovieForExport(m_project, &m_progress)))
        return false;
    m_outputs.push_back(work / movie);
    // A whole folder goes into the list here, not a file: the page cannot play the movie without
    // the player beside it.
    if (s.swfInfo.withHtml)
        m_outputs.push_back(playerFolder(m_project));
    m_progress.endTask();
    // The learning package comes last because it is given m_outputs, which must already hold the
    // page, the movie and the player folder.
    if (s.swfInfo.withHtml && s.lmsData.enabled)
        return buildLMSPackage();
    return true;
}

bool TMExport::buildLMSPackage() {
    m_progress.addTask("lms files");
    // A failure without a message still needs a line for the user, so the general text stands in
    // for it.
    if (Status built = buildLmsPackage(m_project, m_outputs); !built) {
        fail(built.message().empty() ? std::string("File cannot be created") : built.message());
        return false;
    }
    m_progress.endTask();
    return true;
}

// Each case leaves its files in m_outputs in production order. The scenes picked by the user
// matter only to the Word and image exports, which receive m_selectedScenes.
bool TMExport::buildOutputs() {
    m_progress.addHeading("Build");
    switch (m_project.settings().exportFormat) {
    case export_format::kFlash:
        return buildFlash();
    case export_format::kStandalone:
        return buildStandalone();
    case export_format::kWord:
        m_progress.addTask(handoutFile(m_project).filename().string());
        // Only the flag is set on failure. The exporter has the progress object itself, and no
        // further line is added here.
        if (!exportWordDocument(m_project, m_progress, m_selectedScenes)) {
            m_failed = true;
            return false;
        }
        m_outputs.push_back(handoutFile(m_project));
        m_progress.endTask();
        return true;
    case export_format::kImages:
        // The exporter is given m_outputs directly, since the number of images is not known here.
        if (!exportImageSequence(m_project, m_outputs, m_progress, m_selectedScenes)) {
            m_failed = true;
            return false;
        }
        return true;
    case export_format::kVideo:
    case export_format::kMp4Flash:
    case export_format::kMp4Html5: {
        if (!buildSucceeded(buildVideoFormat(m_project, m_outputFolder, m_progress, m_outputs)))
            return false;
        const TKProjectSettings& s = m_project.settings();
        // The plain video format has no page, so a package is made only for the two MP4 formats,
        // and only when their page is switched on.
        if (s.exportFormat != export_format::kVideo && s.swfInfo.withHtml && s.lmsData.enabled)
            return buildLMSPackage();
        return true;
    }
    default:
        return fail(withArg("The %1 format is not available yet: nothing was exported.",
                            exportFormatName(m_project.settings().exportFormat)));
    }
}

// Measures the finished files, so it must follow the build and come before the first transfer. The
// done count is set back to zero for a progress object that has served an earlier export.
void TMExport::sumOutputSizes() {
    m_progress.setBytesTotal(outputsSize(m_outputs));
    m_progress.setBytesDone(0);
}

bool TMExport::copyToFolder() {
    // The prefix is needed: inside the class the plain name finds this method and hides the free
    // function.
    if (!sc::copyToFolder(m_outputs, m_outputFolder, m_progress)) {
        m_failed = true;
        return false;
    }
    // Only an SWF export registers its folder with the Flash player, and only after the copy has
    // succeeded.
    if (m_project.settings().exportFormat == export_format::kFlash)
        addFlashTrustPath(m_outputFolder);
    return true;
}

// m_security keeps its default unless setTransferSecurity was called before the run. The mail step
// uses the same settings.
bool TMExport::uploadFtp() {
    const TKProjectSettings& s = m_project.settings();
    if (!uploadToFtp(m_outputs, s.ftp, s.ftpCopyUrl, s.ftpOpenBrowser, m_security, m_progress)) {
        m_failed = true;
        return false;
    }
    return true;
}

bool TMExport::sendEmail() {
    if (!sendOutputsByEmail(m_outputs, m_project, m_project.workFolder(), m_security, m_progress)) {
        m_failed = true;
        return false;
    }
    return true;
}

bool TMExport::run() {
    // Flag and outputs are reset so that the same object can run again without carrying over files
    // from the last export.
    m_failed = false;
    m_outputs.clear();
    // The first check that fails ends the chain. checkFilesNotInUse must stay behind checkFolder,
    // whose result it reads.
    if (!checkDestination() || !checkAvailable() || !checkFolder() || !checkOutputNames() ||
        !checkFilesNotInUse())
        return false;
    if (!buildOutputs())
        return false;
    const TKByteSet& t = m_project.settings().transfer;
    m_progress.addSeparator();
    m_progress.addHeading("Transfer");
    // The byte counters serve the folder and FTP transfers, so the files are not measured when
    // mail is the only destination.
    if (t.test(kTransferFolder) || t.test(kTransferFtp))
        sumOutputSizes();
    // The destinations are served in the order folder, FTP, mail. A failure skips the later ones
    // but does not undo an earlier one, so copied files stay in the folder when the upload fails.
    if (t.test(kTransferFolder) && !copyToFolder())
        return false;
    if (t.test(kTransferFtp) && !uploadFtp())
        return false;
    if (t.test(kTransferEmail) && !sendEmail())
        return false;
    // The bar is filled only here, so a run that stopped early does not look complete.
    m_progress.setBar(100);
    return true;
}

} // namespace sc
