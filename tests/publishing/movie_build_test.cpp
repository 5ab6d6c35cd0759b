// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/movie_build.h"
#include "test_context.h"

#include "flash/label_text.h"
#include "flash/movie.h"
#include "publishing/movie_sprites.h"
#include "publishing_test_support.h"
#include "status_assert.h"
#include "swf_check.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::SampleProject;

// Builds movies from sample projects and reads the written SWF back to check its labels, depths,
// classes and frames, after testing the texts of the data label and the at-end action on their
// own. A project goes through TKMovieBuild, directly or by way of the preview and export
// functions, into a file in its work folder, and listSwf turns that file into something the checks
// can query. Builds of one project write to the same name, so a test has to list the file again
// after each build. The last tests deal with failing builds and with the number of characters a
// movie can hold.
TEST(MovieDataLabel, BlocksInOrder) {
    TKMovieDataParams p;
    // Each pair is a scene's index and its length, and the label writes them one after another:
    // 0,40,2,55.
    p.scenes = {{0, 40}, {2, 55}};
    p.atEnd = "0$p$$p$";
    p.width = 320;
    p.height = 268;
    EXPECT_EQ(movieDataLabel(p), "slides|0,40,2,55$sc$ea|0$p$$p$$sc$$sc$cd|320$p$268$p$$sc$");
    // The parameters are changed step by step, so each check builds on the one before. Full screen
    // adds a block in front, and an empty scene list still writes its slides block.
    p.fullScreen = true;
    p.scenes.clear();
    EXPECT_EQ(movieDataLabel(p), "fs|$sc$slides|$sc$ea|0$p$$p$$sc$$sc$cd|320$p$268$p$$sc$");
    // The video shell describes a video instead of scenes. Although fullScreen is still set,
    // neither its block nor the slides block is written.
    p.mp4Shell = true;
    p.videoWidth = 320;
    p.videoHeight = 240;
    // The name contains the field separator itself, so it has to be encoded or it would split into
    // two fields.
    p.videoName = "a$p$b";
    EXPECT_EQ(movieDataLabel(p), "vs|320$p$240$p$$sc$vn|" + encodeLabelText("a$p$b") +
                                     "$p$$sc$ea|0$p$$p$$sc$$sc$cd|320$p$268$p$$sc$");
}

TEST(MovieDataLabel, AtEndActions) {
    struct Case {
        uint8_t action;
        std::string a;
        uint8_t window;
        std::string expected;
    };
    // Only action 3 turns the window into a target: 0 to 3 give _self, _blank, _parent and _top.
    // Actions 0 to 2 drop the address, and the unknown 9 falls back to 0. A refused address is
    // blanked while its action number stays.
    const Case cases[] = {
        {0, "x", 0, "0$p$$p$"},
        {1, "x", 0, "1$p$$p$"},
        {2, "x", 0, "2$p$$p$"},
        {3, "https://example.org/a", 0, "3$p$https://example.org/a$p$_self"},
        {3, "next.html", 1, "3$p$next.html$p$_blank"},
        {3, "mailto:a@b.c", 2, "3$p$mailto:a@b.c$p$_parent"},
        {3, "https://example.org/", 3, "3$p$https://example.org/$p$_top"},
        // Only web, mail and relative addresses are opened.
        {3, "javascript:alert(1)", 0, "3$p$$p$_self"},
        {5, "file:///etc/passwd", 0, "5$p$$p$"},
        {5, "other.swf", 0, "5$p$other.swf$p$"},
        {4, "tool.exe", 0, "4$p$tool.exe$p$1"},
        {6, "go(1,2)", 0, "6$p$" + encodeLabelText("go(1,2)") + "$p$"},
        {9, "x", 0, "0$p$$p$"},
    };
    for (const Case& c : cases) {
        // Each case gets its own project and movie, so no setting carries over to the next.
        TKProject project{test::testContext()};
        project.settings().atEndAction = c.action;
        project.settings().atEndParamA = c.a;
        project.settings().atEndParamB = c.window;
        TKMovie movie;
        EXPECT_EQ(atEndBlock(project, movie), c.expected) << int(c.action) << " " << c.a;
    }
}

TEST(MovieBuild, OutputNames) {
    struct Case {
        const char* name;
        bool usable;
    };
    // Spaces around a name do not rescue it: " .. " is refused like "..". Both kinds of slash and
    // the line break are refused as well, while a dot in front of other letters is fine.
    const Case cases[] = {{"movie", true},  {"my movie.v2", true}, {"", false},      {"   ", false},
                          {".", false},     {"..", false},         {" .. ", false},  {"a/b", false},
                          {"..\\x", false}, {"a\nb", false},       {".hidden", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isUsableOutputName(c.name), c.usable) << '"' << c.name << '"';
}

// The main timeline's events of the movie, for the checks below.
struct Timeline {
    // Timeline 0 is the main one. If the listing has none, the events stay empty and every label
    // lookup gives -1.
    explicit Timeline(const test::SwfListing& l) : listing(l) {
        auto it = l.timelines.find(0);
        if (it != l.timelines.end())
            events = it->second;
    }
    // This is only a reference, so the listing has to outlive the Timeline. Do not construct one
    // from a temporary.
    const test::SwfListing& listing;
    std::vector<test::SwfEvent> events;
    // The main-timeline frame (0-based) at which a label stands.
    int frameOfLabel(const std::string& name) const {
        // Counts the frame events that come before the label. For label F0, frame, label F1, the
        // result is 0 for F0 and 1 for F1.
        int frame = 0;
        for (const auto& e : events) {
            if (e.t == "frame")
                ++frame;
            if (e.t == "label" && e.name == name)
                return frame;
        }
        return -1;
    }
};

TEST(MovieBuild, SampleProjectMovie) {
    SampleProject sample;
    sample.scene(1).setIncluded(true);
    TKMovieBuildOptions options;
    TKMovieBuild build(*sample.project, options);
    ASSERT_TRUE(test::isOk(build.run()));
    const fs::path swf = sample.work / "sample.swf";
    ASSERT_TRUE(fs::exists(swf));
    // Each warning is reported as a failure with its text: the sample project has to build without
    // any.
    for (const std::string& w : build.warnings())
        ADD_FAILURE() << "warning: " << w;
    test::expectOutsideParserAccepts(swf);

    const test::SwfListing listing = test::listSwf(swf);
    ASSERT_TRUE(listing.ok) << listing.output;
    EXPECT_EQ(listing.width, test::kSampleWidth);
    EXPECT_EQ(listing.height, test::kSampleHeight + sample.project->getPlayerBarHeight());
    EXPECT_EQ(listing.countClass("scslide"), 3);
    // In a SWF, the class given to character 0 is that of the main timeline.
    EXPECT_EQ(listing.classes.at(0), "scmovie");

    const Timeline main(listing);
    // The movie data sprite at depth 1 with its one label.
    const auto data = listing.placements(0, movie_depth::kMovieData);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].name, "moviedata");
    EXPECT_EQ(listing.classes.at(data[0].id), "scmoviedata");
    // Only the middle scene of the sample has a transition, which counts into its length. The
    // outer two stand in the label with 40 frames each.
    const int length1 = test::kSampleTransitionFrames + test::kSampleSceneFrames;
    EXPECT_EQ(listing.labels(data[0].id),
              (std::vector<std::string>{"slides|0,40,1," + std::to_string(length1) +
                                        ",2,40$sc$ea|0$p$$p$$sc$$sc$cd|320$p$" +
                                        std::to_string(listing.height) + "$p$$sc$"}));
    // The mask clips everything up to depth 10000.
    const auto mask = listing.placements(0, movie_depth::kMask);
    ASSERT_EQ(mask.size(), 1u);
    EXPECT_EQ(mask[0].clip, movie_depth::kMaskClipDepth);
    // The background with its colour label.
    const auto background = listing.placements(0, movie_depth::kBackground);
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].name, "showimg");
    EXPECT_EQ(listing.classes.at(background[0].id), "scshowimg");
    EXPECT_EQ(listing.labelOfClass("scshowimg"), "320,240,0,0x006595,$sc$");
    // One scene per main-timeline frame, at 50 + 2 x its index.
    EXPECT_EQ(main.frameOfLabel("F0"), 0);
    EXPECT_EQ(main.frameOfLabel("F1"), 1);
    EXPECT_EQ(main.frameOfLabel("F2"), 2);
    for (int i = 0; i < 3; ++i) {
        // The three scenes are looked for at depths 50, 52 and 54.
        const auto scene = listing.placements(0, 50 + 2 * i);
        ASSERT_EQ(scene.size(), 1u) << i;
        EXPECT_EQ(listing.classes.at(scene[0].id), "scslide");
    }
    // The player bar and its information panel, the replay button, the
    // click sound.
    const auto bar = listing.placements(0, movie_depth::kPlayerBar);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].name, "playerbar");
    // Without a menu bar, the player bar's top edge is just the picture height of 240. Both
    // captions are encoded, because they are free text.
    EXPECT_EQ(listing.labelOfClass("scplayerbar"),
              "240$p$320$p$y$p$y$p$n$p$" +
                  encodeLabelText(sample.project->settings().playerBarCaption) + "$p$" +
                  encodeLabelText(sample.project->settings().playerBarCaptionUrl) + "$p$");
    const auto info = listing.placements(0, movie_depth::kInfo);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].name, "info");
    EXPECT_EQ(listing.classes.at(info[0].id), "scinfo");
    EXPECT_EQ(listing.placements(0, movie_depth::kReplayButton).size(), 1u);
    EXPECT_EQ(listing.labelOfClass("screplaybtn"),
              "320," + std::to_string(listing.height) + ",$sc$");
    EXPECT_EQ(listing.countClass("scclicksound"), 1);
    // Scenes, then the closing frame.
    EXPECT_EQ(listing.frames, 4);
}

TEST(MovieBuild, PreviewsOfSceneAndSelection) {
    SampleProject sample;
    TKProject& project = *sample.project;
    // A scene preview takes the current scene, so this decides which one is built.
    project.slides().setCurrentIndex(1);
    test::RecordingProgress progress;
    std::vector<TKSceneEntry> entries;
    ASSERT_TRUE(
        test::isOk(buildMoviePreview(project, TKBuildMode::Scene, &progress, false, &entries)));
    EXPECT_EQ(progress.headings, (std::vector<std::string>{"Build"}));
    EXPECT_EQ(progress.tasks, (std::vector<std::string>{"sample.swf"}));
    const int length1 = test::kSampleTransitionFrames + test::kSampleSceneFrames;
    // The scene stands at frame 0 of the preview but keeps its project index 1, so a caller can
    // find it in the project again.
    EXPECT_EQ(entries,
              (std::vector<TKSceneEntry>{{"Scene 2", 0, length1, sample.scene(1).number(), 1}}));
    const fs::path swf = sample.work / "sample.swf";
    // Previews are never compressed.
    EXPECT_EQ(test::readFile(swf).at(0), 'F');
    test::SwfListing l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_EQ(l.countClass("scslide"), 1);
    // The data label names the scene by its project index 1, even though it is the only one in the
    // file.
    EXPECT_EQ(
        l.labelOfClass("scmoviedata").rfind("slides|1," + std::to_string(length1) + "$sc$ea|", 0),
        0u);
    EXPECT_EQ(l.countClass("screplaybtn"), 0);
    EXPECT_EQ(l.countClass("scbackgroundsound"), 0);

    // The scenes are handed over in reverse on purpose: the entries have to come out in project
    // order, 0 before 2.
    const std::vector<TKSlide*> chosen = {&sample.scene(2), &sample.scene(0)};
    ASSERT_TRUE(test::isOk(
        buildMoviePreview(project, TKBuildMode::Selection, nullptr, false, &entries, chosen)));
    // The vector still held the entry of the first preview. Two entries mean it was replaced and
    // not added to.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_EQ(entries[1].index, 2);
    EXPECT_EQ(entries[1].frameIndex, 1);
    l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_EQ(l.countClass("scslide"), 2);
    // The scene at project index 2 keeps its depth.
    EXPECT_EQ(l.placements(0, 54).size(), 1u);
    // The labels count main-timeline frames without gaps, so the scene with project index 2 is at
    // F1 here.
    EXPECT_EQ(l.labels(0), (std::vector<std::string>{"F0", "F1"}));
}

TEST(MovieBuild, RecordingPreviewLeavesTheFrameOut) {
    SampleProject sample;
    // The preloader is switched on so that its absence below is due to the recording preview and
    // not to the settings.
    sample.project->settings().preloader = true;
    ASSERT_TRUE(test::isOk(buildMoviePreview(*sample.project, TKBuildMode::Movie, nullptr, true)));
    // The flag stays on the project after the build has returned, so the next build has to set it
    // anew.
    EXPECT_TRUE(sample.project->recordingPreview());
    const test::SwfListing l = test::listSwf(sample.work / "sample.swf");
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_EQ(l.width, test::kSampleWidth);
    // The stage is just the picture, with no rows added for the player bar.
    EXPECT_EQ(l.height, test::kSampleHeight);
    for (const char* cls : {"scplayerbar", "scpreloader", "screplaybtn", "scinfo"})
        EXPECT_EQ(l.countClass(cls), 0) << cls;
    EXPECT_EQ(l.countClass("scslide"), 3);
    // An export build clears the flag again.
    EXPECT_TRUE(test::isOk(buildMovieForExport(*sample.project, nullptr)));
    EXPECT_FALSE(sample.project->recordingPreview());
}

TEST(MovieBuild, ProjectsWithoutWrittenScenes) {
    SampleProject sample;
    for (int i = 0; i < 3; ++i)
        sample.scene(i).setIncluded(false);
    ASSERT_TRUE(test::isOk(buildMovieForExport(*sample.project, nullptr)));
    test::SwfListing l = test::listSwf(sample.work / "sample.swf");
    ASSERT_TRUE(l.ok) << l.output;
    // The twelve characters show that nothing stands between "slides|" and the end of the block.
    EXPECT_EQ(l.labelOfClass("scmoviedata").substr(0, 12), "slides|$sc$e");
    EXPECT_EQ(l.countClass("scslide"), 0);
    EXPECT_EQ(l.countClass("scplayerbar"), 0); // no scene is written
    EXPECT_EQ(l.frames, 1);                    // the closing frame

    // A project with no scenes at all differs from one whose scenes are all left out: it gets no
    // closing frame and no classes, only the plain stage with its mask.
    TKProject empty{test::testContext()};
    test::TempDir dir;
    empty.setWorkFolder(dir.path().string() + "/");
    ASSERT_TRUE(test::isOk(buildMovieForExport(empty, nullptr)));
    // A project that was never given a name is written as untitled.swf.
    l = test::listSwf(dir / "untitled.swf");
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_EQ(l.frames, 0);
    EXPECT_TRUE(l.classes.empty());
    EXPECT_EQ(l.placements(0, movie_depth::kMask).size(), 1u);
}

TEST(MovieBuild, MovieWithoutItsCodeIsNotWritten) {
    SampleProject sample;
    test::TempDir addons;
    const std::string saved = ucommon().addonsFolder;
    // An empty folder takes the place of the one with the movie's code, so the build cannot find
    // it.
    ucommon().addonsFolder = addons.path().string() + "/";
    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    const Status built = build.run();
    // The setting is shared by the whole program, so it is put back before the first check. A
    // failing ASSERT leaves the test at once and would otherwise hand the empty folder to the
    // tests that follow.
    ucommon().addonsFolder = saved;
    ASSERT_FALSE(built);
    EXPECT_EQ(built.kind(), ErrorKind::Failed);
    EXPECT_NE(built.message().find("File does not exist."), std::string::npos);
    EXPECT_FALSE(fs::exists(sample.work / "sample.swf"));
}

// A picture with a dot in every eighth column of every other row, shifted by
// `seed`: next to another seed it differs in hundreds of places.
QImage scatteredPicture(int w, int h, int seed) {
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(qRgb(236, 236, 240));
    // Row y starts its dots at (3y + seed) % 8: with seed 0, row 1 starts at column 3 and row 3 at
    // column 1. Seeds that are 8 apart give the same picture, so neighbouring pictures use
    // consecutive seeds.
    for (int y = 1; y < h; y += 2)
        for (int x = (y * 3 + seed) % 8; x < w; x += 8)
            picture.setPixel(x, y, qRgb(30, 30, 30));
    return picture;
}

TEST(MovieBuild, ScenesThatChangeInManyPlacesStayWithinTheCharacters) {
    // Every scene's first picture differs from the scene before, and each
    // of its four changes from the one before, in about a thousand places:
    // a rectangle each, which took two characters each.
    SampleProject sample;
    for (int s = 0; s < 40; ++s) {
        TKSlide& slide = *sample.project->addScene();
        slide.setName("Busy " + std::to_string(s + 1));
        // The five pictures stand at frames 1, 11, 21, 31 and 41, with seeds that run on from one
        // scene to the next.
        for (int k = 0; k < 5; ++k)
            ASSERT_TRUE(slide.frames().addFrame(scatteredPicture(320, 240, s * 5 + k),
                                                TKFrameRecord::kFormatRaw, 1.0 + 10.0 * k));
        // Makes sure the scene is as busy as the test needs. If the changes were merged into a few
        // rectangles, the limit below would prove nothing.
        ASSERT_GT(slide.frames().records()[1].rects.size(), 500u);
        slide.frames().setLength(60);
    }
    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    // The 40 busy scenes and the sample's three may use fewer than 60 characters each on average,
    // 2,580 in all. One character for each rectangle of the second pictures alone would already
    // take over 20,000.
    EXPECT_LT(build.charactersUsed(), 43 * 60);
    test::SwfListing l = test::listSwf(sample.work / "sample.swf");
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_EQ(l.countClass("scslide"), 43);
}

TEST(MovieBuild, AMovieTooLargeForTheSwfIsRefusedBeforeTheScenesAreWritten) {
    // A take of 24,000 picture changes needs at least three characters for
    // each: more than a movie can number.
    SampleProject sample;
    TKSlide& slide = *sample.project->addScene();
    slide.setName("Endless take");
    QImage picture(16, 12, QImage::Format_ARGB32);
    for (int k = 0; k < 24000; ++k) {
        // Red takes the low byte of k and green the next one, so all 24,000 pictures differ and
        // each one counts as a change: k = 256 gives red 0 and green 1.
        picture.fill(qRgb(k & 0xFF, (k >> 8) & 0xFF, 90));
        ASSERT_TRUE(slide.frames().addFrame(picture, TKFrameRecord::kFormatRaw, 1.0 + double(k)));
    }
    slide.frames().setLength(24000);
    test::RecordingProgress progress;
    TKMovieBuildOptions options;
    options.progress = &progress;
    TKMovieBuild build(*sample.project, options);
    const Status built = build.run();
    ASSERT_FALSE(built);
    // The message has to name both the limit and the scene that goes over it, so the user knows
    // which one to shorten.
    EXPECT_NE(built.message().find("65,535"), std::string::npos) << built.message();
    EXPECT_NE(built.message().find("\"Endless take\""), std::string::npos) << built.message();
    EXPECT_FALSE(fs::exists(sample.work / "sample.swf"));
    // Said before the work: no scene was written, no picture encoded.
    for (int i = 0; i < sample.project->slides().count(); ++i)
        for (const TKFrameRecord& rec : sample.project->slides().getItem(i)->frames().records())
            EXPECT_EQ(rec.swfCache.size(), 0u);
    // The progress bars must not have moved from 0 either.
    for (int bar : progress.bars)
        EXPECT_EQ(bar, 0);

    // The same take cut to 15,000 changes fits.
    (void)slide.frames().deleteTimeRange(15001, 24000, true);
    // At three characters a change, 15,000 changes need about 45,000, which leaves room for the
    // sample's own scenes.
    ASSERT_LE(slide.frames().count(), 15001);
    TKMovieBuild fits(*sample.project, TKMovieBuildOptions{});
    EXPECT_TRUE(test::isOk(fits.run()));
    // Character ids in a SWF are 16-bit numbers, so 65,535 is the highest there can be.
    EXPECT_LE(fits.charactersUsed(), 65535);
}

} // namespace
} // namespace sc
