// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/transfer_security.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKExportProgress;
class TKProject;
class TKSlide;

// Export format codes of the project settings.
namespace export_format {
inline constexpr uint8_t kFlash = 3;
inline constexpr uint8_t kStandalone = 4;
inline constexpr uint8_t kWord = 5;
inline constexpr uint8_t kImages = 6;
inline constexpr uint8_t kVideo = 7;
inline constexpr uint8_t kMp4Flash = 8;
inline constexpr uint8_t kMp4Html5 = 9;
} // namespace export_format

// The display name of a format ("Flash", "MP4 + HTML5 Player"...).
std::string exportFormatName(uint8_t format);
// Whether this build can make the format.
bool exportFormatAvailable(uint8_t format);

// The Export command's run for one project, with the settings the export
// options stored in it: the checks, the build of the chosen format in the
// working folder, the transfer to the chosen destinations. Every step writes
// its task lines into the progress window; a failed step adds a red line and
// ends the run, and nothing is transferred then.
class TMExport {
public:
    TMExport(TKProject& project, TKExportProgress& progress);

    // The whole run; true when every step succeeded.
    bool run();

    bool failed() const { return m_failed; }
    // Full paths of the produced files (and the player folder of a page), in
    // production order.
    const std::vector<std::filesystem::path>& outputs() const { return m_outputs; }
    // Where the folder destination copies them (ending with "/").
    const std::string& outputFolder() const { return m_outputFolder; }
    // The stored location when it was a Windows folder and the default
    // movies folder took its place (empty otherwise), and the line that
    // tells the user so.
    const std::string& replacedLocation() const { return m_replacedLocation; }
    std::string locationNote() const;

    // ---- the steps, in run order ----
    bool checkDestination();
    // Formats, packages and destinations this build cannot make are refused
    // before anything is built.
    bool checkAvailable();
    // The output folder below the location, made when missing. A location
    // stored as a Windows folder gives way to the default movies folder.
    bool checkFolder();
    bool checkOutputNames();
    bool checkFilesNotInUse();
    bool buildOutputs();
    void sumOutputSizes();
    bool copyToFolder();
    bool uploadFtp();
    bool sendEmail();

    // How FTP and SMTP connections are guarded (certificates to trust
    // besides the system's, time-outs).
    void setTransferSecurity(const TransferSecurity& security) { m_security = security; }

    // The scenes chosen in the strip, for the "Selected" scene range.
    void setSelectedScenes(std::vector<TKSlide*> scenes) { m_selectedScenes = std::move(scenes); }

    // The files the format puts into the output folder.
    std::vector<std::string> targetFileNames() const;

private:
    bool fail(const std::string& text);
    bool buildFlash();
    // The projector (the projector program, the texts, the movie) and the
    // CD autorun file.
    bool buildStandalone();
    // The SCORM or AICC files of a page export, zipped on request.
    bool buildLMSPackage();
    // A cancelled build ends the run quietly, a failed one with its reason.
    bool buildSucceeded(const Status& built);

    TKProject& m_project;
    TKExportProgress& m_progress;
    std::vector<TKSlide*> m_selectedScenes;
    std::vector<std::filesystem::path> m_outputs;
    std::string m_outputFolder;
    std::string m_replacedLocation;
    TransferSecurity m_security;
    bool m_failed = false;
};

} // namespace sc
