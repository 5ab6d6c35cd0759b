// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/movie_sprites.h"
#include "test_context.h"

#include "common/compressed_bitmap.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "publishing/menu_bar.h"
#include "publishing/movie_build.h"
#include "publishing_test_support.h"
#include "status_assert.h"
#include "swf_check.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::SampleProject;

// Checks the texts that the movie-level sprites carry, and where those sprites land in a finished
// movie. The first tests set values on a project and call the label and position functions
// directly, passing a TKMovieSpriteContext where the result also depends on build mode, bar height
// or menu height. The later ones fill a sample project's work folder, run TKMovieBuild and read
// sample.swf back through listSwf, so they cover the build as well as the functions. Settings and
// picture or sound files have to be in place before run() is called.
TEST(MovieSprites, BackgroundLabels) {
    TKProject project{test::testContext()};
    project.setSize(320, 240);
    TKProjectSettings& s = project.settings();
    s.backgroundType = 0;
    s.backgroundColor1 = TColor(0x00332211); // 0x00BBGGRR
    // The label writes colours red first while TColor keeps red in its lowest byte, so the bytes
    // come out swapped: 0x332211 becomes 0x112233.
    EXPECT_EQ(backgroundLabel(project), "320,240,0,0x112233,$sc$");
    s.backgroundType = 1;
    s.backgroundColor2 = TColor(0x000000FF);
    s.backgroundColor3 = TColor(0x00FF0000);
    // Type 1 takes colours 2 and 3, in that order; colour 1 is still set from above but does not
    // appear.
    EXPECT_EQ(backgroundLabel(project), "320,240,1,0xFF0000,0x0000FF,$sc$");
    s.backgroundType = 2;
    // A picture background has no colours to pass on, so its label is empty.
    EXPECT_EQ(backgroundLabel(project), "");
}

TEST(MovieSprites, SoundPreloaderReplayAndWatermarkLabels) {
    TKProject project{test::testContext()};
    project.setSize(320, 240);
    TKProjectSettings& s = project.settings();
    s.soundLoop = false;
    // Fades are stored as steps but written as frames: step 1 gives 30 and step 3 gives 60, which
    // with 45 for step 2 is 15 x (step + 1). Step 0 is a case of its own, as the formula would
    // give 15 and not 0.
    s.soundFadeIn = 1;
    s.soundFadeOut = 3;
    s.soundLowerVolume = 20;
    EXPECT_EQ(backgroundSoundLabel(project), "p|0,30,60,20$sc$");
    EXPECT_EQ(fadeFrames(2), 45);
    EXPECT_EQ(fadeFrames(0), 0);

    s.preloaderPercent = 80;
    EXPECT_EQ(preloaderLabel(project, false), "320,240,80,n,");
    EXPECT_EQ(preloaderLabel(project, true), "320,240,80,y,");

    TKMovie movie;
    TKMovieSpriteContext c{project, movie};
    c.playerBarHeight = 28;
    c.menuHeight = 20;
    // The replay sprite covers the movie with its menu and player bar: 240 + 28 + 20 = 288.
    EXPECT_EQ(replayLabel(c), "320,288,$sc$");
    c.mode = TKBuildMode::Mp4Shell;
    // In the Mp4 shell the video size replaces the project size, which stays at 320 x 240 here:
    // the width is 336 and the height 256 + 28 + 20 = 304.
    c.videoWidth = 336;
    c.videoHeight = 256;
    EXPECT_EQ(replayLabel(c), "336,304,$sc$");

    EXPECT_EQ(watermarkLabel(project), "y$p$");
    s.logo.url = "  www.example.org ";
    EXPECT_EQ(watermarkLabel(project), "y$p$http://www.example.org$sc$");
}

TEST(MovieSprites, PlayerBarAndInfoLabels) {
    TKProject project{test::testContext()};
    project.setSize(320, 240);
    TKProjectSettings& s = project.settings();
    s.playerBarAbout = true;
    s.playerBarFullScreen = false;
    // The caption holds a comma and the field separator "$p$" on purpose: written raw, it would
    // split into two fields.
    s.playerBarCaption = "Part 1, $p$ done";
    s.playerBarCaptionUrl = "https://example.org";
    TKMovie movie;
    TKMovieSpriteContext c{project, movie};
    c.playerBarHeight = 28;
    c.menuHeight = 20;
    c.hasSound = true;
    const std::string caption = encodeLabelText(s.playerBarCaption);
    // Makes sure the encoding really changes this caption; otherwise the comparisons below would
    // also pass for a label that skipped it.
    EXPECT_NE(caption, s.playerBarCaption);
    // At the bottom: below the menu and the movie; no "$sc$" at the end.
    EXPECT_EQ(playerBarLabel(c),
              "260$p$320$p$y$p$y$p$n$p$" + caption + "$p$https://example.org$p$");
    // A bar on top sits right below the menu, so its position is the menu height alone, 20; the
    // "3" is the first digit of the width 320.
    s.playerBarAlignTop = true;
    EXPECT_EQ(playerBarLabel(c).substr(0, 6), "20$p$3");
    c.mode = TKBuildMode::Mp4Shell;
    c.videoHeight = 256;
    s.playerBarAlignTop = false;
    // The shell's label has no width and one flag fewer. The position is the video height plus the
    // menu, 256 + 20 = 276.
    EXPECT_EQ(playerBarLabel(c), "276$p$y$p$n$p$" + caption + "$p$https://example.org$p$");

    c.mode = TKBuildMode::Movie;
    s.author = "Ann";
    s.company = "Co, Ltd";
    s.email = "ann@example.org";
    s.webSite = "example.org";
    EXPECT_EQ(infoLabel(c), "Ann$p$" + encodeLabelText("Co, Ltd") +
                                "$p$ann@example.org$p$http://example.org$p$320$p$288$p$");
}

TEST(MovieSprites, WatermarkCornersAndOpacity) {
    TKProject project{test::testContext()};
    project.setSize(320, 240);
    TKLogo& logo = project.settings().logo;
    logo.marginX = 10;
    logo.marginY = 5;
    struct Case {
        uint8_t corner;
        int x, y;
    };
    // Corners 0 and 1 are on the right, 2 and 3 on the left; the odd ones are at the bottom. For
    // the 60 x 40 picture, right is 320 - 60 - 10 = 250 and bottom is 240 - 40 - 5 = 195.
    for (const Case c : {Case{0, 250, 5}, Case{1, 250, 195}, Case{2, 10, 5}, Case{3, 10, 195}}) {
        logo.corner = c.corner;
        int x = 0, y = 0;
        watermarkPosition(project, 60, 40, x, y);
        EXPECT_EQ(x, c.x) << int(c.corner);
        EXPECT_EQ(y, c.y) << int(c.corner);
    }

    // ARGB32 keeps the colours unmultiplied, so changing the opacity may touch only the alpha; the
    // red value must still be 10 afterwards.
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(10, 20, 30, 255));
    picture.setPixel(1, 0, qRgba(10, 20, 30, 128));
    QImage same = picture;
    applyWatermarkOpacity(same, 255);
    EXPECT_EQ(same, picture);
    QImage half = picture;
    applyWatermarkOpacity(half, 128);
    EXPECT_EQ(qAlpha(half.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(half.pixel(1, 0)), 64); // 128 x 128 / 255 = 64.25
    EXPECT_EQ(qRed(half.pixel(0, 0)), 10);
    QImage none = picture;
    applyWatermarkOpacity(none, 0);
    EXPECT_EQ(qAlpha(none.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(none.pixel(1, 0)), 0);
}

// The movie-level sprites of a project with every option that adds one.
TEST(MovieSprites, EveryPartOfAMovie) {
    SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.preloader = true;
    s.backgroundType = 1;
    s.logo.url = "www.example.org";
    QImage logo(30, 20, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 255, 255));
    // The build finds the watermark by this file in the work folder, so it has to be saved before
    // run().
    ASSERT_TRUE(saveCompressedBitmap(logo, sample.work / "logo.sc51"));
    // Half a second of tone is enough: the presence of the sound is what adds the background sound
    // sprites.
    test::writeMp3(sample.work / "sound.mp3",
                   test::tone(220, kClipSampleRate, size_t(kClipSampleRate / 2), 0.3),
                   kClipSampleRate, 1, kClipBitrate);

    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    EXPECT_TRUE(build.warnings().empty());
    EXPECT_EQ(build.preludeFrames(), 1);
    const fs::path swf = sample.work / "sample.swf";
    test::expectOutsideParserAccepts(swf);
    const test::SwfListing l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;

    // The preloader takes the first frame of its own and leaves.
    EXPECT_EQ(l.labelOfClass("scpreloader"), "320,240,100,n,");
    const auto& main = l.timelines.at(0);
    // Counts the frames closed so far, so an entry belongs to the zero-based frame that is still
    // open when it is read.
    int frame = 0;
    // Stays at -1 when the entry is never met, which none of the expected values equals.
    int preloaderFrame = -1, removedAt = -1, firstScene = -1;
    for (const auto& e : main) {
        if (e.t == "frame")
            ++frame;
        else if (e.t == "place" && e.depth == movie_depth::kPreloader)
            preloaderFrame = frame;
        else if (e.t == "remove" && e.depth == movie_depth::kPreloader)
            removedAt = frame;
        else if (e.t == "label" && e.name == "F0")
            firstScene = frame;
    }
    EXPECT_EQ(preloaderFrame, 0);
    EXPECT_EQ(removedAt, 1);
    EXPECT_EQ(firstScene, 1);

    EXPECT_EQ(l.labelOfClass("scshowimg"), "320,240,1,0x0080C0,0x006595,$sc$");
    EXPECT_EQ(l.labelOfClass("scbackgroundsound"), "p|1,0,0,20$sc$");
    EXPECT_EQ(l.countClass("scbackgroundsoundmedia"), 1);
    const auto sound = l.placements(0, movie_depth::kBackgroundSound);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].name, "backsound");
    // The watermark at the bottom right corner inside its sprite.
    const int logoId = l.idOfClass("sclogo");
    ASSERT_GT(logoId, 0);
    EXPECT_EQ(l.labels(logoId), (std::vector<std::string>{"y$p$http://www.example.org$sc$"}));
    const auto inner = l.placements(logoId, 1);
    ASSERT_EQ(inner.size(), 1u);
    // Positions in a swf are in twips, 20 to a pixel: (320 - 30 - 10) x 20 = 5600, the 10 being
    // the margin.
    EXPECT_EQ(inner[0].x, (320 - 30 - 10) * 20);
    EXPECT_EQ(inner[0].y, (240 - 20 - 10) * 20);
    EXPECT_EQ(l.placements(0, movie_depth::kWatermark).size(), 1u);
}

TEST(MovieSprites, Mp4PlayerShell) {
    SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.playerBarAlignTop = true;
    TKMovieBuildOptions options;
    options.mode = TKBuildMode::Mp4Shell;
    TKMovieBuild build(*sample.project, options);
    ASSERT_TRUE(test::isOk(build.run()));
    const fs::path swf = sample.work / "sample.swf";
    test::expectOutsideParserAccepts(swf);
    const test::SwfListing l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;
    int w = 0, h = 0;
    sample.project->getVideoSize(w, h);
    const int bar = sample.project->getPlayerBarHeight();
    EXPECT_EQ(l.width, w);
    // The stage is the video with the player bar added to its height, wherever the bar is aligned.
    EXPECT_EQ(l.height, h + bar);
    EXPECT_EQ(l.classes.at(0), "scmp4player");
    EXPECT_EQ(l.countClass("scslide"), 0);
    EXPECT_TRUE(l.placements(0, movie_depth::kMask).empty());
    const auto data = l.placements(0, movie_depth::kMovieData);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(l.classes.at(data[0].id), "scmp4playerdata");
    // Records end with "$sc$" and their fields with "$p$". The first one carries the video size,
    // while the last carries the movie's 320 x 240 with the bar added to the height.
    EXPECT_EQ(l.labels(data[0].id).at(0), "vs|" + std::to_string(w) + "$p$" + std::to_string(h) +
                                              "$p$$sc$vn|sample$p$$sc$ea|0$p$$p$$sc$$sc$cd|320$p$" +
                                              std::to_string(240 + bar) + "$p$$sc$");
    const std::vector<std::string> labels = l.labels(0);
    EXPECT_EQ(labels, (std::vector<std::string>{"F0", "loop"}));
    struct Part {
        uint16_t depth;
        const char* name;
        const char* cls;
    };
    // Each part must be placed exactly once at its own depth; an empty name means the part is
    // placed without an instance name.
    for (const Part& p : {Part{movie_depth::kVideoLoader, "mcloader", "scmp4loader"},
                          Part{movie_depth::kVideoHolder, "tmpvideo", "scmp4video"},
                          Part{movie_depth::kVideoClickArea, "", "scmp4click"},
                          Part{movie_depth::kVideoPlayButton, "tmpbtn", "scmp4videobtn"},
                          Part{movie_depth::kPlayerBar, "playerbar", "scmp4playerbar"},
                          Part{movie_depth::kReplayButton, "", "scmp4replaybtn"}}) {
        const auto placed = l.placements(0, p.depth);
        ASSERT_EQ(placed.size(), 1u) << p.cls;
        EXPECT_EQ(placed[0].name, p.name);
        EXPECT_EQ(l.classes.at(placed[0].id), p.cls);
    }
    // With the bar on top the video holder and the click area move down by
    // the bar; only the holder would move for a menu bar.
    EXPECT_EQ(l.placements(0, movie_depth::kVideoHolder)[0].y, bar * 20);
    EXPECT_EQ(l.placements(0, movie_depth::kVideoClickArea)[0].y, bar * 20);
    // Prelude, "F0" frame, "loop" frame, closing frame.
    EXPECT_EQ(l.frames, 3);
}

TEST(MovieSprites, MissingTemplateLeavesThePartOut) {
    SampleProject sample;
    // No skin file matches this style, so the build must go on without the bar: run() succeeds,
    // one warning tells of the file, and the three slides are still there.
    sample.project->settings().playerBarStyle = "No such style";
    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    ASSERT_EQ(build.warnings().size(), 1u);
    EXPECT_NE(build.warnings()[0].find("File does not exist."), std::string::npos);
    const test::SwfListing l = test::listSwf(sample.work / "sample.swf");
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_EQ(l.countClass("scplayerbar"), 0);
    EXPECT_EQ(l.countClass("scslide"), 3);
}

} // namespace
} // namespace sc
