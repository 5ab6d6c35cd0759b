// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/frame_store.h"
#include "common/typed_stream.h"
#include "flash/font_outlines.h"
#include "model/timeline_marks.h"
#include "project_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;

namespace sc {
namespace {

using test::makeProject;
using test::TempDir;
using test::writeFile;

// Both sides go up to a multiple of 16: 641 is 40 * 16 + 1 and becomes 41 * 16 = 656, while 640 is
// already a multiple and stays. The custom row leaves the project size alone and sets just
// mp4Options, so it also shows that a custom size replaces the project's own.
TEST(ProjectExport, VideoSizeIsRoundedForTheEncoder) {
    struct Case {
        bool custom;
        int w, h;
        int outW, outH;
    };
    const Case cases[] = {
        {false, 641, 479, 656, 480},
        {true, 1023, 767, 1024, 768},
        {false, 640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto p = makeProject(dir / "work");
        if (c.custom) {
            p->settings().mp4Options.customSize = true;
            p->settings().mp4Options.width = c.w;
            p->settings().mp4Options.height = c.h;
        } else {
            ASSERT_TRUE(p->setSize(c.w, c.h));
        }
        int w = 0, h = 0;
        p->getVideoSize(w, h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH);
    }
}

TEST(ProjectExport, LargeVideosAreSupported) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    // A height of 1090 lies just past the 1080 lines of full HD, so a limit placed at that size
    // would show up here.
    ASSERT_TRUE(p->setSize(1920, 1090));
    EXPECT_TRUE(p->isVideoSizeSupported());
}

// Two limits are probed: the summed length of the included scenes and the length of a single
// scene. Four scenes of 14,000 frames exceed the sum.
TEST(ProjectExport, LargeMovies) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    for (int i = 0; i < 4; ++i)
        p->addScene()->setLength(14000);
    EXPECT_TRUE(p->isLargeMovie()) << "56,000 frames";
    // Hiding one scene takes its 14,000 frames out of the sum, which shows that excluded scenes do
    // not count.
    p->slides().getItem(3)->setIncluded(false);
    EXPECT_FALSE(p->isLargeMovie()) << "42,000 frames";
    // The limit for one scene is inclusive: 14,400 still passes and 14,401 does not. The sum moves
    // from 42,400 to 42,401, so the second result comes from the single scene.
    p->slides().getItem(0)->setLength(14400);
    EXPECT_FALSE(p->isLargeMovie());
    p->slides().getItem(0)->setLength(14401);
    EXPECT_TRUE(p->isLargeMovie()) << "one very long scene";
}

TEST(ProjectExport, ScenesOfAnImageExport) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    for (int i = 0; i < 6; ++i)
        p->addScene();
    // Indexes 1 and 3 are the scenes numbered 2 and 4. Scene 4 is then hidden, so the selection
    // holds one visible and one hidden scene.
    const std::vector<TKSlide*> selected = {p->slides().getItem(1), p->slides().getItem(3)};
    p->slides().getItem(3)->setIncluded(false);
    TKImagesOptions& o = p->settings().imagesOptions;
    // Captures by reference, so each call works with the options as they stand at that moment.
    auto numbers = [&] {
        std::vector<TKSlide*> scenes;
        p->getExportScenes(scenes, selected);
        std::vector<int> out;
        for (TKSlide* s : scenes)
            out.push_back(s->number());
        return out;
    };
    o.sceneRange = 0;
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 5, 6}));
    o.sceneRange = 1;
    EXPECT_EQ(numbers(), (std::vector<int>{2}));
    // The hidden scene 4 comes back for a selection once hidden scenes are allowed.
    o.includeHidden = true;
    EXPECT_EQ(numbers(), (std::vector<int>{2, 4}));
    o.includeHidden = false;
    o.sceneRange = 2;
    // The repeated 5 counts once, hidden scene 4 and the nonexistent 99 drop out, and the result
    // follows the order of the project instead of the list: 2, then 5.
    o.sceneNumbers = {5, 5, 2, 4, 99};
    EXPECT_EQ(numbers(), (std::vector<int>{2, 5}));
    // A range value outside 0 to 2 selects no scenes instead of falling back to the whole project.
    o.sceneRange = 3;
    EXPECT_TRUE(numbers().empty());
}

TEST(ProjectExport, ObjectKindsOfAnImageExport) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKImagesOptions& o = p->settings().imagesOptions;
    // The custom kinds stay set for the whole table, so the rows other than range 3 also prove
    // that they are ignored there. The unknown range 9 gives an empty set.
    o.customKinds = TKByteSet().set(2).set(5);
    const std::pair<uint8_t, TKByteSet> cases[] = {{0, TKByteSet(0x1E1FFC)},
                                                   {1, TKByteSet(0x400)},
                                                   {2, TKByteSet()},
                                                   {3, TKByteSet().set(2).set(5)},
                                                   {9, TKByteSet()}};
    for (const auto& [range, kinds] : cases) {
        o.objectRange = range;
        EXPECT_EQ(p->getExportOptionSet(), kinds) << int(range);
    }
}

TEST(ProjectExport, OutputFolder) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    p->settings().outputFolder = "/movies/";
    p->settings().exportInFolder = false;
    EXPECT_EQ(p->getOutputFolder(), "/movies/");
    p->settings().exportInFolder = true;
    p->rename("Demo");
    EXPECT_EQ(p->getOutputFolder(), buildExportFolder("/movies/", "", "Demo", 9));
    // Guards the comparison above: it would also pass if buildExportFolder handed back the base
    // folder unchanged.
    EXPECT_NE(p->getOutputFolder(), "/movies/");
}

// Text height of "T" at 12 points on a 96 dpi screen, by the same faces.
int expectedLineHeight(const std::string& family, double points) {
    // Answers -1 when the family cannot be opened, which the caller turns into a skipped test.
    auto font = FontOutlines::open(family, false, false, 1);
    if (!font)
        return -1;
    const FontTextMetrics m = (*font)->textMetrics();
    // The metrics count 1024 units to the em. 12 points make 12 * 96 / 72 = 16 pixels, so an
    // ascent and descent of 1200 units together give 1200 * 16 / 1024 = 18.75, rounded to 19.
    return int(std::nearbyint((m.ascent + m.descent) * std::nearbyint(points * 96 / 72) / 1024.0));
}

TEST(ProjectExport, MenuHeightComesFromTheMenuFont) {
    const int lineHeight = expectedLineHeight("DejaVu Sans", 12);
    if (lineHeight <= 0)
        GTEST_SKIP() << "no scalable font installed";
    struct Case {
        const char* what;
        const char* xml;
        int height; // -1: the line height + 10
    };
    // The font counts when the style is the second element of at least the three shown here; an
    // XML comment does not shift that position. Missing, unreadable or damaged input gives a
    // height of 0, not an error.
    const Case cases[] = {
        {"style second of three",
         R"(<menu><items/><style><font name="DejaVu Sans" size="12"/></style><bar/></menu>)", -1},
        {"a comment does not count",
         R"(<menu><!-- x --><items/><style><font name="DejaVu Sans" size="12"/></style><bar/></menu>)",
         -1},
        {"only two children",
         R"(<menu><items/><style><font name="DejaVu Sans" size="12"/></style></menu>)", 0},
        {"size is not a number",
         R"(<menu><items/><style><font name="DejaVu Sans" size="big"/></style><bar/></menu>)", 0},
        {"no size", R"(<menu><items/><style><font name="DejaVu Sans"/></style><bar/></menu>)", 0},
        {"damaged", R"(<menu><items/><style><font name=)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto p = makeProject(dir / "work");
        const std::string xml = c.xml;
        writeFile(dir / "work" / "menu.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
        p->measureMenuHeight();
        EXPECT_EQ(p->menuHeight(), c.height < 0 ? lineHeight + 10 : c.height);
    }
    TempDir dir;
    auto p = makeProject(dir / "work");
    p->measureMenuHeight();
    EXPECT_EQ(p->menuHeight(), 0) << "no menu file";
}

TEST(ProjectExport, EqualizingCutsToContentAndStretchesShortScenes) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* current = p->addScene();
    current->setLength(300);
    TKSlide* longScene = p->addScene();
    longScene->setLength(900);
    longScene->setCurrentFrame(800);
    QImage pointer(4, 4, QImage::Format_ARGB32);
    pointer.fill(qRgba(0, 0, 0, 255));
    TKCursorGroup* g = longScene->cursors().addGroup();
    g->addPointWithBitmap(1, 1, pointer, 0, 0, 1.0f, 10.0);
    g->addPointWithBitmap(9, 9, pointer, 0, 0, 1.0f, 450.0);
    TKSlide* markScene = p->addScene();
    markScene->setLength(1000);
    markScene->marks().addMark("late", 500.7);
    TKSlide* shortScene = p->addScene();
    shortScene->setLength(100);
    p->slides().setCurrentIndex(0);

    p->equalizeSceneDurations();
    EXPECT_EQ(current->frames().getLength(), 300);
    EXPECT_EQ(longScene->frames().getLength(), 450);
    // The frame position 800 would lie beyond the new end, so it moves back to 450.
    EXPECT_EQ(longScene->currentFrame(), 450);
    EXPECT_EQ(markScene->frames().getLength(), 500);
    // The mark itself loses its fraction, otherwise it would sit behind the last frame of the
    // shortened scene.
    EXPECT_DOUBLE_EQ(markScene->marks().getMark(0)->position(), 500.0);
    EXPECT_EQ(shortScene->frames().getLength(), 300);
}

// The backup has two halves: frame times are copied into savedTime inside the frame records, and
// the cursors go to a file in the working folder named after the scene number.
TEST(ProjectExport, TimingBackupsKeepFrameTimesAndCursors) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* slide = p->addScene();
    test::fillScene(*slide, 2);
    slide->frames().setFrameTime(1, 15.0);
    ASSERT_TRUE(p->backupSceneTimings());
    EXPECT_DOUBLE_EQ(slide->frames().records()[1].savedTime, 15.0);
    const fs::path backup =
        dir / "work" / ("bkup_scene" + std::to_string(slide->number()) + ".fmc");
    ASSERT_TRUE(fs::exists(backup));
    TKCursors copy;
    ASSERT_TRUE(copy.loadFromFile(backup));
    EXPECT_EQ(copy.groupCount(), 1);
}

TEST(ProjectExport, ExportDurationAndCharacters) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* a = p->addScene();
    a->setLength(100);
    a->setTransition("cross fade", 0, 10);
    TKSlide* b = p->addScene();
    b->setLength(50);
    b->setIncluded(false);
    // 100 frames plus the 10 of the transition; the 50 frames of the hidden scene are left out.
    EXPECT_EQ(p->getExportDuration(), 110);
    EXPECT_FALSE(p->hasCharacters());
}

} // namespace
} // namespace sc
