// SPDX-License-Identifier: GPL-3.0-or-later
// The movie build of a project: header, movie-level sprites, movie data and
// one sprite per scene.
#include "publishing/movie_build.h"

#include "common/common_unit.h"
#include "common/text_utils.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_sprite.h"
#include "flash/swf_tag_code.h"
#include "model/action_labels.h"
#include "model/click_action.h"
#include "model/media_name.h"
#include "model/movie_build_state.h"
#include "model/project.h"
#include "model/slide_swf.h"
#include "publishing/export_progress.h"
#include "publishing/menu_bar.h"
#include "publishing/movie_sprites.h"
#include "publishing/security_sprites.h"

#include <algorithm>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Builds the SWF movie of a project and saves it. TKMovieBuild::run does the work: it resets the
// build state, writes the header tags, the runtime code and the movie data, then the movie-level
// sprites and one sprite per chosen scene, and saves at the end. Tag order matters throughout,
// since definitions precede their uses and frames follow in sequence. The functions at the end of
// the file choose the options for an export, a preview or the MP4 shell. Scene entries, warnings
// and the character count stay in the build object for its caller.
constexpr const char* kField = "$p$";
// Ends a block of the data label; kField separates the fields inside a block.
constexpr const char* kBlockEnd = "$sc$";
constexpr int kJpegCompression = 0;

std::string num(int64_t v) {
    return std::to_string(v);
}

void removeFile(const fs::path& file) {
    // The error code overload keeps a missing or locked file from throwing, so the reason for the
    // failed build is what the caller gets.
    std::error_code ec;
    fs::remove(file, ec);
}

// The SWF numbers its characters in 16 bits.
constexpr int64_t kMaxCharacters = 65535;
// What the build adds after the scenes (the replay button and its shapes).
constexpr int64_t kClosingCharacters = 64;

// The most parts per change of a recorded picture that keep the movie
// within the SWF's characters, given the characters used so far; 0 when
// not even one part per change fits, with the reason in `why`.
int pictureParts(const std::vector<TKSlide*>& scenes, int64_t used, std::string& why) {
    // Tries the finest split first and returns the first that fits. With 436 characters used and
    // 64 kept for the end, two scenes of 40,000 each at 4 parts make 80,500, too many; at 2 parts,
    // 25,000 each make 50,500, so the result is 2.
    for (int parts : {4, 2, 1}) {
        int64_t total = used + kClosingCharacters;
        const TKSlide* over = nullptr;
        for (TKSlide* slide : scenes) {
            total += estimateSceneCharacters(*slide, parts);
            // Remembers the first scene that passes the limit but goes on adding, so the message
            // can give the total for the whole movie.
            if (total > kMaxCharacters && !over)
                over = slide;
        }
        if (!over)
            return parts;
        // Misses at 4 and 2 parts lead to another try, so the message is written for the last one
        // alone.
        if (parts == 1)
            why = "The movie would hold about " + num(total) +
                  " characters, more than the 65,535 a Flash movie can hold: its pictures pass "
                  "the limit in scene \"" +
                  over->name() +
                  "\". Split the scene, or leave scenes out of the movie, and export again.";
    }
    return 0;
}

} // namespace

// The name is joined to the work folder, so a path separator could lead out of it. Control
// characters and names made of dots and spaces alone, such as "..", are refused too; "my.movie"
// passes.
bool isUsableOutputName(std::string_view name) {
    if (!hasNonSpaceText(name))
        return false;
    bool onlyDots = true;
    for (char c : name) {
        // With a signed char the bytes of UTF-8 text would be negative and fall under the 0x20
        // test.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            return false;
        if (c != '.' && c != ' ')
            onlyDots = false;
    }
    return !onlyDots;
}

// The blocks depend on the kind of movie: the scene list for a normal movie, the video's size and
// name for the MP4 shell. The end action and the size follow in both.
std::string movieDataLabel(const TKMovieDataParams& p) {
    std::string label;
    if (!p.mp4Shell) {
        if (p.fullScreen)
            label += std::string("fs|") + kBlockEnd;
        label += "slides|";
        // Pairs of index and length form one flat list: scenes (0, 120) and (2, 90) give
        // "slides|0,120,2,90$sc$".
        for (size_t i = 0; i < p.scenes.size(); ++i) {
            if (i)
                label += ",";
            label += num(p.scenes[i].first) + "," + num(p.scenes[i].second);
        }
        label += kBlockEnd;
    } else {
        label += "vs|" + num(p.videoWidth) + kField + num(p.videoHeight) + kField + kBlockEnd;
        label += "vn|" + encodeLabelText(p.videoName) + kField + kBlockEnd;
    }
    label += "ea|" + p.atEnd + kBlockEnd + kBlockEnd;
    label += "cd|" + num(p.width) + kField + num(p.height) + kField + kBlockEnd;
    return label;
}

// Both parameters start empty and are filled as the action needs, so the block has three fields
// whatever the code.
std::string atEndBlock(const TKProject& project, TKMovie& movie) {
    const TKProjectSettings& s = project.settings();
    std::string a, b;
    uint8_t code = s.atEndAction;
    switch (s.atEndAction) {
    case 3:
        a = labelAddress(s.atEndParamA, movie);
        b = urlWindowName(s.atEndParamB);
        break;
    case 4:
        a = encodeLabelText(s.atEndParamA);
        b = "1";
        break;
    case 5:
        a = labelAddress(s.atEndParamA, movie);
        break;
    case 6:
        a = encodeLabelText(s.atEndParamA);
        break;
    case 0:
    case 1:
    case 2:
        break;
    default:
        // An unknown action is written as 0: a stored 9 gives "0$p$$p$". The project's setting is
        // not changed.
        code = 0;
        break;
    }
    return num(code) + kField + a + kField + b;
}

TKMovieBuild::TKMovieBuild(TKProject& project, TKMovieBuildOptions options)
    : m_project(project), m_options(std::move(options)) {}

TKMovieBuild::~TKMovieBuild() = default;

// Saving comes last, and once the output path is known a failure or cancel removes the file there,
// so a movie from an earlier build is not mistaken for this one. The result members are cleared
// first, so the object can run again.
Status TKMovieBuild::run() {
    TKProject& project = m_project;
    const TKProjectSettings& s = project.settings();
    TKProgressSink* progress = m_options.progress;
    const TKBuildMode mode = m_options.mode;
    const bool mp4 = mode == TKBuildMode::Mp4Shell;
    // The shell has no scenes to preview, so the recording preview is off for it.
    const bool recPreview = m_options.preview && m_options.recordingPreview && !mp4;
    m_entries.clear();
    m_warnings.clear();
    m_preludeFrames = 0;
    m_charactersUsed = 0;

    m_outputFile = m_options.outputFile;
    // The name check applies to the default path alone; a path given by the caller is used as it
    // is. The check returns directly instead of through fail, because there is no output path to
    // remove yet.
    if (m_outputFile.empty()) {
        if (!isUsableOutputName(s.swfInfo.fileName)) {
            return {ErrorKind::Malformed,
                    "\"" + s.swfInfo.fileName + "\" is not a usable file name for the movie."};
        }
        m_outputFile = fs::path(project.workFolder()) / (s.swfInfo.fileName + ".swf");
    }
    auto fail = [&](std::string why) {
        removeFile(m_outputFile);
        // A preview keeps the entries gathered so far, and buildMoviePreview hands them to its
        // caller even when the build fails.
        if (!m_options.preview)
            m_entries.clear();
        return Status(ErrorKind::Failed, std::move(why));
    };
    auto cancel = [&] {
        // Unlike fail, a cancel drops the entries of a preview as well.
        m_entries.clear();
        removeFile(m_outputFile);
        return Status(ErrorKind::Cancelled, "The build was cancelled: no movie was written.");
    };
    auto warn = [&](const std::string& text) {
        m_warnings.push_back(text);
        if (progress)
            progress->addError(text);
    };

    if (progress)
        progress->setBar(m_options.progressFrom);
    // The project carries state between builds, so it is set anew here. The menu must be measured
    // before menuHeight() is read below, since the scene offset and the movie's size depend on it.
    project.setRecordingPreview(recPreview);
    project.measureMenuHeight();
    project.fonts().clearTexts();
    project.cursorCarry() = {};

    const int barHeight = project.getPlayerBarHeight();
    const int menuHeight = std::max(0, project.menuHeight());
    const bool hasBar = s.playerBarStyle != "(none)";
    int videoWidth = 0, videoHeight = 0;
    project.getVideoSize(videoWidth, videoHeight);

    TKMovie movie;
    movie.setFrameRate(TKMovie::kProgramFrameRate);
    // ActionScript 3, which the file attributes below announce, needs SWF version 9 or later.
    movie.setVersion(10);
    movie.setJpegQuality(s.jpegQuality);
    // A standalone export ignores the project's compression setting and compresses unless the
    // projector system is 2. A preview is not compressed in either case.
    bool compressed = s.swfInfo.compressed;
    if (m_options.standaloneExport)
        compressed = s.projectorOptions.system != 2;
    movie.setCompressed(!m_options.preview && compressed);
    // Moves the scenes below whatever stands above them: a menu of 24 and a player bar of 40 at
    // the top give 64, with the bar at the bottom 24. A recording preview shows neither, so its
    // scenes start at 0.
    const int sceneOffset =
        recPreview ? 0 : menuHeight + (hasBar && s.playerBarAlignTop ? barHeight : 0);
    movie.setContentTop(sceneOffset);

    TKMovieBuildState state;
    // Takes in scenes that are left out of the movie too. The menu's targets are indexes into this
    // full list, so it must not be narrowed to the written scenes.
    for (int i = 0; i < project.slides().count(); ++i)
        state.scenes.push_back(project.slides().getItem(i));
    state.jpegPictures = s.imageCompression == kJpegCompression;
    state.grayscale = s.grayscale;
    state.recordingPreview = recPreview;
    state.progress = progress;
    state.reset();

    TKMovieSpriteContext context{project, movie};
    context.mode = mode;
    context.recordingPreview = recPreview;
    context.playerBarHeight = barHeight;
    context.menuHeight = menuHeight;
    context.sceneOffset = sceneOffset;
    context.videoWidth = videoWidth;
    context.videoHeight = videoHeight;
    // The function refers to this run's local variables, so the context must not outlive the run.
    context.warn = warn;

    // The SWF format wants the file attributes as the first tag, so nothing may be added to the
    // movie before this.
    movie.addObject(std::make_unique<FCTFileAttributes>(FCTFileAttributes::kActionScript3));
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(74, 74, 74)));
    if (!mp4)
        addMovieMask(context);

    // The scenes this build writes, in movie order.
    std::vector<TKSlide*> written;
    switch (mode) {
    case TKBuildMode::Movie:
        for (TKSlide* slide : state.scenes)
            if (slide->included())
                written.push_back(slide);
        break;
    case TKBuildMode::Scene:
        // The current scene is previewed even when it is marked as left out of the movie.
        if (TKSlide* current = project.getCurrentSlide())
            written.push_back(current);
        else
            return fail("There is no current scene to preview.");
        break;
    case TKBuildMode::Selection:
        // Runs over the project's list, so the movie keeps the project's scene order however the
        // selection is ordered. Selected scenes that are left out of the movie are dropped.
        for (TKSlide* slide : state.scenes)
            if (slide->included() &&
                std::find(m_options.selection.begin(), m_options.selection.end(), slide) !=
                    m_options.selection.end())
                written.push_back(slide);
        if (written.empty())
            return fail("There is no selected scene to preview.");
        break;
    case TKBuildMode::Mp4Shell:
        break;
    }

    const bool anyScenes = project.slides().count() > 0;
    std::vector<int32_t> contentLengths;
    if ((mode == TKBuildMode::Movie || mp4) && !anyScenes) {
        // Nothing but the header (and the mask): a movie without frames.
    } else {
        // The code of the runtime and the binding of the main timeline.
        const std::string mainClass = mp4 ? "scmp4player" : "scmovie";
        const auto codeFile =
            resolveMediaName(project.context().folders().addonsFolder, mainClass + ".swf");
        TKP_Parser parser;
        // Without a code file this is a plain success, so the test below looks at codeFile as
        // well. The parser's message is added when the file was found but could not be read.
        const Status loaded = codeFile ? parser.loadFromFile(*codeFile) : Status();
        if (!codeFile || !loaded)
            return fail("File does not exist.\n" +
                        (fs::path(project.context().folders().addonsFolder) / (mainClass + ".swf"))
                            .string() +
                        (codeFile ? " (" + loaded.message() + ")" : std::string()));
        int code = 0;
        // Takes over the code tags in their order; the other tags of the file are not used.
        for (std::unique_ptr<TKP_Tag>& tag : parser.takeTags())
            if (tag->code() == SwfTag::DoABC) {
                movie.addObject(std::move(tag));
                ++code;
            }
        if (code == 0)
            return fail("The movie code " + codeFile->string() + " holds no code.");
        // In a SymbolClass tag character 0 stands for the main timeline, so the class drives the
        // movie itself.
        movie.addObject(std::make_unique<FCTSymbolClass>(0, mainClass));

        std::error_code ec;
        context.hasSound = mode == TKBuildMode::Movie &&
                           fs::is_regular_file(fs::path(project.workFolder()) / "sound.mp3", ec);
        TKMovieDataParams data;
        data.mp4Shell = mp4;
        data.fullScreen =
            !m_options.preview && m_options.standaloneExport && s.projectorOptions.fullScreen;
        for (TKSlide* slide : written) {
            // Measured once and kept: the data label, the scene entries and buildSwfSprite must
            // agree on the length. contentLengths[k] belongs to written[k].
            const int32_t content = slide->calcLength();
            contentLengths.push_back(content);
            const int32_t length = sceneTransitionFrames(*slide) + content;
            const int index = mode == TKBuildMode::Scene
                                  ? project.indexOfSceneNumber(slide->number())
                                  : slide->getIndex();
            data.scenes.push_back({index, length});
            // The frame index is 0 for now, since the frames before the first scene are not
            // counted yet.
            m_entries.push_back({slide->name(), 0, length, slide->number(), uint16_t(index)});
            // Matters for the player bar, so scenes are asked only when there is a bar, and no
            // more of them once sound is found. This has to be settled before addPlayerBar runs.
            if (!recPreview && hasBar && !context.hasSound)
                context.hasSound = slide->hasSound();
        }
        data.videoWidth = videoWidth;
        data.videoHeight = videoHeight;
        data.videoName = s.swfInfo.fileName;
        data.atEnd = atEndBlock(project, movie);
        data.width = project.width();
        data.height = project.height() + barHeight + menuHeight;

        auto dataSprite = std::make_unique<FDTSprite>(movie);
        dataSprite->addObject(std::make_unique<FCTFrameLabel>(movieDataLabel(data)));
        dataSprite->addObject(std::make_unique<FCTShowFrame>());
        // Taken before the move, which leaves dataSprite empty.
        const uint16_t dataId = dataSprite->characterId();
        movie.addObject(std::move(dataSprite));
        movie.addObject(std::make_unique<FCTPlaceObject2>(
            false, false, true, false, movie_depth::kMovieData, dataId, FMatrix::identity(),
            std::nullopt, 0, "moviedata", 0));
        movie.addObject(std::make_unique<FCTSymbolClass>(dataId, mainClass + "data"));

        if ((mode == TKBuildMode::Movie && !recPreview) || mp4) {
            // The order of this list is the order of the opening frames. A part returns true when
            // it added its frame, so the count holds the parts the project uses.
            for (auto part : {addSecuritySprite, addPlayButton, addLoginSprite})
                if (part(context))
                    ++m_preludeFrames;
            if (!mp4 && s.preloader && addPreloader(context))
                ++m_preludeFrames;
        }
        // The scenes follow the opening frames: with two of those, the first scene has frame index
        // 2 and the second 3.
        for (size_t k = 0; k < m_entries.size(); ++k)
            m_entries[k].frameIndex = m_preludeFrames + int32_t(k);

        if (mp4) {
            // The shell's parts share the frame "F0", and "loop" is a frame of its own after it.
            movie.addObject(std::make_unique<FCTFrameLabel>("F0"));
            addMp4Loader(context);
            addPlayerBar(context, false);
            addMp4VideoHolder(context);
            addMp4ClickArea(context);
            addMp4PlayButton(context);
            addMenuBar(context, state.scenes);
            movie.addObject(std::make_unique<FCTShowFrame>());
            movie.addObject(std::make_unique<FCTFrameLabel>("loop"));
            movie.addObject(std::make_unique<FCTShowFrame>());
        } else {
            addBackgroundImage(context);
            // A recording preview goes without sound, bar and menu. Previews of one scene or a
            // selection leave out the background sound alone.
            if (!recPreview) {
                if (mode == TKBuildMode::Movie)
                    addBackgroundSound(context);
                addPlayerBar(context, !written.empty());
                addMenuBar(context, state.scenes);
            }
            addWatermarkLogo(context);
            defineClickSound(context);

            // A movie that cannot fit is refused before the long work.
            std::string tooMany;
            // Must follow the movie-level sprites, because their characters are already taken from
            // the 16-bit range, and come before the scenes, which read the result from the state.
            state.pictureParts = pictureParts(written, movie.lastCharacterId(), tooMany);
            if (state.pictureParts == 0)
                return fail(tooMany);

            const int from = m_options.progressFrom;
            const int to = m_options.progressTo;
            const int64_t n = int64_t(written.size());
            int32_t running = 0;
            for (size_t k = 0; k < written.size(); ++k) {
                TKSlide& slide = *written[k];
                // Gives the scene its share of the progress range. Three scenes over 0 to 100 get
                // 0 to 33, 33 to 66 and 66 to 100; one share ends where the next begins, so the
                // bar does not jump. The 64-bit product keeps long lists from overflowing.
                const int sceneFrom = int(from + (to - from) * int64_t(k) / n);
                const int sceneTo = int(from + (to - from) * int64_t(k + 1) / n);
                const bool ok = buildSwfSprite(slide, movie, state, int(k), contentLengths[k],
                                               running, sceneFrom, sceneTo);
                // Counts the frames of the scenes already written, transitions included, for the
                // next scene. After scenes of 120 and 90 frames the third starts with 210.
                running += sceneTransitionFrames(slide) + contentLengths[k];
                if (progress) {
                    progress->setBar(sceneTo);
                    progress->processMessages();
                }
                // Tested before the cancel, so a movie that failed reports its reason and the
                // scene's name. A false result without a failed movie is taken as a cancel.
                if (movie.failed())
                    return fail(movie.status().message() + " Scene \"" + slide.name() +
                                "\" was being written.");
                if (!ok || (progress && progress->cancelled()))
                    return cancel();
            }
        }

        // The replay button is for end action 0, and previews of one scene or a selection go
        // without it. Its characters come out of the reserve that pictureParts keeps.
        if (s.atEndAction == 0 &&
            ((mode == TKBuildMode::Movie && !recPreview) || mode == TKBuildMode::Mp4Shell))
            addReplayButton(context);
        movie.addObject(std::make_unique<FCTShowFrame>());
    }

    // The scene loop tests for a cancel itself; this one also covers the shell and a project
    // without scenes.
    if (progress && progress->cancelled())
        return cancel();

    // The shell is as large as the video plus bar and menu, a normal movie as the project plus
    // both. A project of 800 by 600 with a bar of 40 and a menu of 24 gives 800 by 664, but 800 by
    // 600 in a recording preview.
    if (mp4)
        movie.setSize(videoWidth, videoHeight + barHeight + menuHeight);
    else
        movie.setSize(project.width(),
                      recPreview ? project.height() : project.height() + barHeight + menuHeight);
    m_charactersUsed = movie.lastCharacterId();
    if (movie.failed())
        return fail("File cannot be created\n" + movie.status().message());
    const Status saved = movie.saveToFile(m_outputFile);
    // Passed on before the save is judged, so the movie's own errors are reported even when saving
    // fails.
    for (const std::string& e : movie.errors())
        warn(e);
    if (!saved)
        return fail("File cannot be created\n" + m_outputFile.string() +
                    (saved.message().empty() ? std::string() : ": " + saved.message()));
    // Scene entries are of use to a preview alone; an export ends with an empty list.
    if (!m_options.preview)
        m_entries.clear();
    if (progress)
        progress->setBar(m_options.progressTo);
    return {};
}

namespace {

Status buildForExport(TKProject& project, TKBuildMode mode, TKProgressSink* progress,
                      bool standalone, const fs::path& outputFile = {}) {
    TKMovieBuildOptions options;
    options.mode = mode;
    options.progress = progress;
    options.standaloneExport = standalone;
    options.outputFile = outputFile;
    // The build object ends here, so its warnings reach the caller through progress or not at all.
    return TKMovieBuild(project, options).run();
}

} // namespace

Status buildMovieForExport(TKProject& project, TKProgressSink* progress, bool standalone,
                           const fs::path& outputFile) {
    return buildForExport(project, TKBuildMode::Movie, progress, standalone, outputFile);
}

Status buildMoviePreview(TKProject& project, TKBuildMode mode, TKExportProgress* progress,
                         bool recordingPreview, std::vector<TKSceneEntry>* entries,
                         const std::vector<TKSlide*>& selection) {
    if (progress) {
        progress->addHeading("Build");
        progress->addTask(project.settings().swfInfo.fileName + ".swf");
    }
    TKMovieBuildOptions options;
    // The shell cannot be previewed, so a request for it builds the normal movie. The recording
    // preview below is tested against this corrected mode and holds for whole movies alone.
    options.mode = mode == TKBuildMode::Mp4Shell ? TKBuildMode::Movie : mode;
    options.preview = true;
    options.recordingPreview = recordingPreview && options.mode == TKBuildMode::Movie;
    options.progress = progress;
    options.selection = selection;
    TKMovieBuild build(project, options);
    Status built = build.run();
    // Copied whatever the result: a failed build hands over the entries it had, a cancelled one an
    // empty list.
    if (entries)
        *entries = build.sceneEntries();
    // The task is closed after a success alone; a failure is left to the caller with the returned
    // status.
    if (progress && built)
        progress->endTask();
    return built;
}

// Passes no output file, so the shell is written to the default path in the work folder, the same
// one a normal export without a path uses.
Status buildMp4PlayerForExport(TKProject& project, TKProgressSink* progress) {
    return buildForExport(project, TKBuildMode::Mp4Shell, progress, false);
}

} // namespace sc
