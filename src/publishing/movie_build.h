// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class TKExportProgress;
class TKMovie;
class TKProgressSink;
class TKProject;
class TKSlide;

// What a movie build makes of a project.
enum class TKBuildMode : uint8_t {
    Movie = 0,     // every included scene (export, preview of the movie)
    Scene = 1,     // the current scene (preview)
    Selection = 2, // the scenes selected in the strip and included (preview)
    Mp4Shell = 3,  // the player around the MP4 video of the project (no scenes)
};

struct TKMovieBuildOptions {
    TKBuildMode mode = TKBuildMode::Movie;
    // A preview build: never compressed, scene entries kept afterwards.
    bool preview = false;
    // A preview played while narration is recorded: no protection, preloader,
    // bar, menu or background sound; scenes at the top; the project's size.
    // Only honoured by preview builds.
    bool recordingPreview = false;
    // An export of the Standalone format (compression, "Full Screen").
    bool standaloneExport = false;
    int progressFrom = 0;
    int progressTo = 100;
    // The progress window (null: none): its bar moves and its cancel flag
    // stops the build between scenes; non-fatal problems become error lines.
    TKProgressSink* progress = nullptr;
    // Where the movie goes; empty: the working folder, the SWF name, ".swf".
    std::filesystem::path outputFile;
    // The scenes chosen in the strip, for the Selection mode.
    std::vector<TKSlide*> selection;
};

// One scene written, for the preview window's scene menu.
struct TKSceneEntry {
    std::string name;
    // 0-based main-timeline frame of the scene.
    int32_t frameIndex = 0;
    // Transition plus content frames.
    int32_t length = 0;
    uint16_t number = 0;
    uint16_t index = 0;

    bool operator==(const TKSceneEntry&) const = default;
};

// A name the user gave an output file (without extension): usable when it
// has a character other than a blank, holds no folder separator or control
// character and is not made of dots only, so that it stays inside the folder
// it is written to.
bool isUsableOutputName(std::string_view name);

// The movie parameters of the movie data sprite's label (see
// movieDataLabel).
struct TKMovieDataParams {
    bool mp4Shell = false;
    bool fullScreen = false;
    // Project index and length (transition + content) of each scene written.
    std::vector<std::pair<int, int32_t>> scenes;
    int videoWidth = 0;
    int videoHeight = 0;
    std::string videoName;
    // The at-end block body ("code$p$A$p$B"), see atEndBlock.
    std::string atEnd;
    int width = 0;
    int height = 0;
};
std::string movieDataLabel(const TKMovieDataParams& params);

// The body of the "ea" block of the project's at-end action: code, "$p$", A,
// "$p$", B. Addresses the movie may not open (see isSafeMovieAddress) are
// left empty, with a line in the movie's errors.
std::string atEndBlock(const TKProject& project, TKMovie& movie);

// One movie of a project: the header, the movie-level sprites at their
// fixed depths, the movie data sprite and one sprite per scene, saved as a
// SWF file that the movie runtime (the template code of the data folder's
// "Addons") plays.
class TKMovieBuild {
public:
    TKMovieBuild(TKProject& project, TKMovieBuildOptions options);
    ~TKMovieBuild();
    TKMovieBuild(const TKMovieBuild&) = delete;
    TKMovieBuild& operator=(const TKMovieBuild&) = delete;

    // Builds and saves. An error of kind Cancelled when the progress
    // window's cancel flag was set, another when the movie could not be
    // built or written; in both cases no movie is left at the output path,
    // not even one of an earlier build.
    Status run();

    const std::filesystem::path& outputFile() const { return m_outputFile; }
    // The scenes written; emptied after an export build.
    const std::vector<TKSceneEntry>& sceneEntries() const { return m_entries; }
    // Main-timeline frames before the first scene.
    int preludeFrames() const { return m_preludeFrames; }
    // Non-fatal problems of the build, in order.
    const std::vector<std::string>& warnings() const { return m_warnings; }
    // Character IDs the movie used (the SWF allows 65,535).
    int charactersUsed() const { return m_charactersUsed; }

private:
    TKProject& m_project;
    TKMovieBuildOptions m_options;
    std::filesystem::path m_outputFile;
    std::vector<TKSceneEntry> m_entries;
    int m_preludeFrames = 0;
    std::vector<std::string> m_warnings;
    int m_charactersUsed = 0;
};

// The movie of an export: mode 0 (mode 3 for the MP4 shell), progress 0 to
// 100, into the working folder. The standalone flag is set for the
// Standalone format; its movie goes to `outputFile` when that is given.
Status buildMovieForExport(TKProject& project, TKProgressSink* progress, bool standalone = false,
                           const std::filesystem::path& outputFile = {});
Status buildMp4PlayerForExport(TKProject& project, TKProgressSink* progress);

// The preview builds of the preview window: the heading "Build" and a task
// line naming the movie in the progress window, then a preview build of
// the mode (the movie, the current scene or the selected scenes), whose
// scene entries are handed back for the window's scene menu.
Status buildMoviePreview(TKProject& project, TKBuildMode mode, TKExportProgress* progress,
                         bool recordingPreview = false,
                         std::vector<TKSceneEntry>* entries = nullptr,
                         const std::vector<TKSlide*>& selection = {});

} // namespace sc
