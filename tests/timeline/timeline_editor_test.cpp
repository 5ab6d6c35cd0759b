// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace sc {
namespace {

using test::FakeScene;

// A bound timeline 1000 x 400 px at zoom 2, scrolled to the start.
struct Fixture {
    // Both scene and editor are built on timeline, so it must stay declared above them. The values
    // in changes are the start frames of the recorded changes; by default a single one starts at
    // frame 1.
    explicit Fixture(int32_t length = 300, const std::vector<double>& changes = {1.0})
        : scene(timeline, length, changes), editor(timeline) {
        timeline.setHost(&host);
    }
    // Call this after the test has filled the scene: the row count is worked out from the bars
    // that exist at that moment. The body size has to be set before the scroll bar is updated.
    void bind() {
        scene.bind();
        timeline.setBodySize(1000, 400);
        timeline.updateHorzScrollBar();
        timeline.updateObjectRowCount();
    }
    // Press, move through the points, release.
    void drag(int32_t x, int32_t y, std::initializer_list<std::pair<int32_t, int32_t>> moves,
              bool ctrl = false) {
        // The Ctrl state given here holds for the press and the moves alike.
        editor.mousePress(x, y, false, ctrl);
        for (auto [mx, my] : moves)
            editor.mouseMove(mx, my, ctrl);
        editor.mouseRelease();
    }
    // Rows are 21 px apart, so row 1 has its middle 11 px below the base of the object area and
    // row 2 has it 32 px below.
    int32_t barMiddleY(int32_t row) const { return timeline.objectAreaBase() + 21 * row - 10; }

    TKTimeline timeline;
    test::CountingHost host;
    FakeScene scene;
    TKTimelineEditor editor;
};

TEST(TimelineEditor, HitTestNamesWhatLiesUnderThePoint) {
    Fixture f;
    f.scene.addBar(11, 60); // x 20..120 at zoom 2
    f.scene.addBar(100, 150, 1, true);
    f.scene.marks.addMark("m", 200); // x 398
    f.bind();
    f.timeline.setSelection(20, 80);
    const int32_t y = f.barMiddleY(1);
    struct Case {
        int32_t x, y;
        int code, index;
    };
    // At zoom 2 a frame f covers the pixels from (f - 1) x 2 up to f x 2. Bar 0 with frames 11..60
    // therefore spans 20..120, and the scene of 300 frames ends at 600. Points 1 px inside a bar's
    // end must name the edge, not the bar.
    const std::vector<Case> cases = {
        {500, 10, kHitRuler, 0},
        {10, 5, kHitInsertTag, 0},       // right of the handle at frame 1
        {398, 28, kHitMark, 0},          // on the mark, below the ruler
        {160, 200, kHitSelectionEnd, 0}, // column (80 - 0) x 2
        {60, y, kHitBar, 0},             // inside bar 0
        {119, y, kHitBarRight, 0},       // its right edge
        {21, y, kHitBarLeft, 0},         // its left edge
        {250, y, kHitBar, 1},            // the locked bar
        {700, 300, kHitNone, 0},         // empty object area
        {610, 200, kHitSceneEnd, 0},     // right of the end column 600
        {100, 32, kHitSceneEnd, 1},      // the only change, not locked
    };
    for (const Case& c : cases) {
        const TKHitResult hit = f.editor.hitTest(c.x, c.y);
        EXPECT_EQ(hit.code, c.code) << c.x << "," << c.y;
        EXPECT_EQ(hit.index, c.index) << c.x << "," << c.y;
    }
    // The lock decides what the first change's handle means: the point that was a scene end before
    // now counts as a change.
    f.timeline.setChangesLocked(true);
    EXPECT_EQ(f.editor.hitTest(100, 32).code, kHitChange);
    // During playback the point that hit bar 0 above hits nothing, so a press there cannot start a
    // drag.
    f.timeline.setPlaying(true);
    EXPECT_EQ(f.editor.hitTest(60, y).code, kHitNone);
}

TEST(TimelineEditor, EdgeDragsKeepTwentyFramesBetweenTheEnds) {
    Fixture f;
    f.scene.addBar(11, 60);
    f.bind();
    const int32_t y = f.barMiddleY(1);
    // The left edge pulled far past the right one stops 20 frames before it.
    f.drag(20, y, {{80, y}, {400, y}});
    // The pointer at x 400 stands in frame 201, but the start is held at 60 - 20 = 40 and the end
    // does not give way.
    EXPECT_EQ(f.scene.items[0].startFrame, 40);
    EXPECT_EQ(f.scene.items[0].endFrame, 60);
    // The right edge pushed far left stops 20 frames after the start.
    f.drag(120, y, {{0, y}});
    // The bar is already at its shortest, 40..60, so pulling the right edge left changes nothing.
    EXPECT_EQ(f.scene.items[0].endFrame, 60);
    // Moved right it ends in the frame under the pointer.
    f.drag(120, y, {{300, y}});
    // For a right edge, x 300 is the right border of frame 150, since 150 x 2 = 300.
    EXPECT_EQ(f.scene.items[0].endFrame, 150);
}

TEST(TimelineEditor, ALeftEdgeDragStartsInTheFrameUnderThePointer) {
    Fixture f;
    f.scene.addBar(41, 100); // left edge at x 80
    f.bind();
    // With the magnet off, the result depends on the pointer alone.
    f.timeline.setMagnet(false);
    const int32_t y = f.barMiddleY(1);
    struct Case {
        int32_t x;
        int32_t start;
    };
    // The start is x / 2 + 1 in whole numbers: 81 gives 41, 82 gives 42, 60 gives 31 and 0 gives
    // 1.
    for (const Case& c : {Case{81, 41}, Case{82, 42}, Case{60, 31}, Case{0, 1}}) {
        f.editor.mousePress(80, y, false, false);
        f.editor.mouseMove(c.x, y, false);
        EXPECT_EQ(f.scene.items[0].startFrame, c.start) << c.x;
        f.editor.mouseRelease();
        // The press took a snapshot that the release leaves in place. Restoring it puts the bar
        // back to 41..100, so that x 80 is its left edge again for the next case.
        f.timeline.restoreSnapshot();
    }
}

TEST(TimelineEditor, ABarDraggedPastFrameOneStopsThereWithItsLength) {
    Fixture f;
    f.scene.addBar(11, 60);
    f.bind();
    const int32_t y = f.barMiddleY(1);
    // The pointer goes 260 px left, which is 130 frames and far more than the 10 available. Start
    // and end both shift by 10, and the playhead follows the start.
    f.drag(60, y, {{-200, y}});
    EXPECT_EQ(f.scene.items[0].startFrame, 1);
    EXPECT_EQ(f.scene.items[0].endFrame, 50);
    EXPECT_EQ(f.timeline.getPlayhead(), 1);
}

TEST(TimelineEditor, ABarDropsOnTheRowUnderThePointer) {
    Fixture f;
    f.scene.addBar(1, 50, 1);
    // These bars begin at frame 400 and lie 200 frames apart, so none of them meets the dragged
    // bar 1..50 and no row is pushed.
    for (int row = 2; row <= 30; ++row)
        f.scene.addBar(200 * row, 200 * row + 50, row);
    f.bind();
    EXPECT_EQ(f.timeline.maxRow(), 30);
    // Deep in the 25th row band.
    const int32_t y = f.timeline.objectAreaBase() + 21 * 24 + 19;
    // The pointer keeps its x, so the row alone changes. It is 523 px below the base, and 523 / 21
    // = 24 full rows puts it in row 25.
    f.drag(50, f.barMiddleY(1), {{50, y}});
    EXPECT_EQ(f.scene.items[0].row, 25);
}

TEST(TimelineEditor, UndoAfterABarDragPutsEverythingBack) {
    Fixture f;
    f.scene.addBar(11, 60);
    f.scene.addBar(100, 150);
    f.bind();
    f.timeline.setPlayhead(5);
    const int32_t y = f.barMiddleY(1);
    // The drag covers 200 px, or 100 frames, so 11..60 becomes 111..160 and meets bar 1 at
    // 100..150 in the same row. Keeping them apart needs a row change, which is why bar 1's row is
    // checked after the undo.
    f.drag(60, y, {{160, y}, {260, y}});
    EXPECT_EQ(f.scene.items[0].startFrame, 111);
    EXPECT_TRUE(f.timeline.hasSnapshot());
    f.timeline.restoreSnapshot();
    // Restoring does not drop the snapshot, so it is cleared separately.
    f.timeline.clearSnapshot();
    EXPECT_EQ(f.scene.items[0].startFrame, 11);
    EXPECT_EQ(f.scene.items[0].endFrame, 60);
    EXPECT_EQ(f.scene.items[1].row, 1);
    EXPECT_EQ(f.timeline.getPlayhead(), 11); // the press moved it to the bar
    EXPECT_FALSE(f.timeline.hasSnapshot());
}

TEST(TimelineEditor, TheMagnetSnapsABarToItsNeighbour) {
    Fixture f;
    f.scene.addBar(11, 60);
    // The neighbour is in row 2: the magnet works across rows.
    f.scene.addBar(101, 150, 2);
    f.bind();
    const int32_t y = f.barMiddleY(1);
    // 89 frames right would start at 100; the neighbour's start is 101.
    f.editor.mousePress(60, y, false, false);
    f.editor.mouseMove(60 + 2 * 89, y, false);
    EXPECT_EQ(f.scene.items[0].startFrame, 101);
    // The indicator is set while the bar is snapped and goes back to 0 on release.
    EXPECT_EQ(f.editor.magnetIndicator().kind, 1);
    f.editor.mouseRelease();
    EXPECT_EQ(f.editor.magnetIndicator().kind, 0);
}

TEST(TimelineEditor, MarksDraggedTogetherStayFiveFramesApart) {
    Fixture f;
    f.scene.marks.addMark("a", 50);
    f.scene.marks.addMark("b", 100);
    f.bind();
    const int32_t x = f.editor.frameX(100);
    // Frame 52 would be 2 frames from mark a at 50, so b stops at 50 + 5 = 55.
    f.drag(x, 28, {{f.editor.frameX(52), 28}});
    EXPECT_EQ(f.scene.marks.getMark(1)->getFrame(), 55);
    // One pixel is less than a frame at zoom 2.
    f.drag(f.editor.frameX(55), 28, {{f.editor.frameX(55) + 1, 28}});
    EXPECT_EQ(f.scene.marks.getMark(1)->getFrame(), 55) << "a small move keeps the frame";
    // Frame 900 lies past the scene end, so the mark stops at the scene length, 300.
    f.drag(f.editor.frameX(55), 28, {{f.editor.frameX(900), 28}});
    EXPECT_EQ(f.scene.marks.getMark(1)->getFrame(), 300);
}

TEST(TimelineEditor, ATransformationPointStopsAtFrameTwo) {
    Fixture f;
    test::addPoint(f.scene.points, 50, 0);
    f.bind();
    const int32_t x = f.editor.frameX(50);
    EXPECT_EQ(f.editor.hitTest(x, 64).code, kHitPoint);
    // The pointer ends left of frame 1. Bars and marks may use frame 1 in these tests, but a point
    // stops at 2.
    f.drag(x, 64, {{-100, 64}});
    EXPECT_EQ(f.scene.points.getItem(0)->getFrame(), 2);
}

TEST(TimelineEditor, PressesMarkTheProjectModifiedUnlessOnALockedBar) {
    Fixture f;
    f.scene.addBar(11, 60, 1, true);
    f.bind();
    f.editor.mousePress(60, f.barMiddleY(1), false, false);
    f.editor.mouseRelease();
    // A press on a locked bar still selects it, but changes nothing that would have to be saved.
    EXPECT_EQ(f.host.modified, 0);
    EXPECT_TRUE(f.scene.items[0].selected);
    EXPECT_EQ(f.scene.items[0].startFrame, 11);
    f.editor.mousePress(700, 300, false, false);
    f.editor.mouseRelease();
    // The press on empty area deselects the bar and counts once; the release adds no second count.
    EXPECT_EQ(f.host.modified, 1);
    EXPECT_FALSE(f.scene.items[0].selected);
}

TEST(TimelineEditor, SelectionEndDragStretchesTheSelection) {
    Fixture f(300, {1.0, 80.0});
    f.scene.addBar(120, 160);
    f.bind();
    f.timeline.setSelection(50, 100);
    // 40 px right at zoom 2: 20 frames longer.
    f.drag(200, 200, {{240, 200}});
    EXPECT_EQ(f.timeline.getSelStart(), 50);
    EXPECT_EQ(f.timeline.getSelEnd(), 120);
    EXPECT_EQ(f.scene.items[0].startFrame, 140);
    EXPECT_EQ(f.scene.frames.getFrameStart(1), 92);
}

TEST(TimelineEditor, ZoomKeepsTheAnchorFrameInPlace) {
    Fixture f(2000);
    f.bind();
    f.timeline.setScrollPos(60);
    f.timeline.setPlayhead(100);
    // Position 3 of the bar means zoom 4. The playhead is the anchor: 100 - 60 = 40 frames at 2 px
    // put it 80 px from the left, and at 4 px the same 80 px are 20 frames, so the scroll becomes
    // 80.
    f.editor.zoomBarChanged(3);
    EXPECT_EQ(f.timeline.zoom(), 4);
    EXPECT_EQ(f.timeline.scrollPos(), 80);
}

TEST(TimelineEditor, TheRubberBandStaysBelowTheTracks) {
    Fixture f;
    test::addPoint(f.scene.points, 50, 10);
    f.scene.addBar(101, 150);
    f.bind();
    f.editor.mousePress(500, 300, false, false);
    EXPECT_EQ(f.timeline.dragState(), kHitRubberBand);
    // The pointer goes up to y 5, but the band's top is held at 75.
    f.editor.mouseMove(150, 5, false);
    EXPECT_EQ(f.editor.getRubberBandRect().top, 75);
    // The band reaches over the bar: it is selected.
    EXPECT_TRUE(f.scene.items[0].selected);
    // The band is now x 450..500, while the bar covers 200..300. The selection follows the band on
    // each move, so a bar that was caught is let go again.
    f.editor.mouseMove(450, 290, false);
    EXPECT_FALSE(f.scene.items[0].selected);
    f.editor.mouseRelease();
    EXPECT_EQ(f.editor.getRubberBandRect().right, 0);
}

// Random presses and drags over bars, edges, marks and points; after each
// release the ordering rules hold, and the undo snapshot of a bar drag puts
// the bars back where they were at the press.
TEST(TimelineEditor, AKeystrokeGroupStaysInsideItsRecordedChange) {
    // Changes start at 1, 100 and 200; the group 120..150 lies in the second.
    struct Case {
        const char* what;
        int32_t pressX; // 0 bar middle, 1 left edge, 2 right edge
        int32_t toX;
        int32_t start, end;
    };
    // The second change covers 100..199 and the group starts out as 120..150. A move keeps the 30
    // frames of length: 60 frames left would give 60..90 and is held at 100..130, and 80 frames
    // right would give 200..230 and is held at 169..199. An edge drag clamps just the edge that is
    // pulled.
    const std::vector<Case> cases = {
        {"moved left past the change start", 0, 268 - 120, 100, 130},
        {"moved right past the next change", 0, 268 + 160, 169, 199},
        {"moved inside the change", 0, 268 + 20, 130, 160},
        {"left edge pulled before the change", 1, 98, 100, 150},
        {"right edge pulled into the next change", 2, 520, 120, 199},
        {"right edge inside the change", 2, 360, 120, 180},
    };
    for (const Case& c : cases) {
        Fixture f(300, {1.0, 100.0, 200.0});
        const int index = f.scene.addBar(120, 150);
        f.scene.items[size_t(index)].isKeystroke = 1;
        f.scene.items[size_t(index)].kind = 13;
        f.bind();
        f.timeline.setMagnet(false);
        const PixelRect bar = f.editor.getItemRect(index, true);
        const int32_t y = (bar.top + bar.bottom) / 2;
        // The group spans x 238..300, so 268 is near its middle, and 1 px inside an end grabs that
        // edge.
        const int32_t x = c.pressX == 0 ? 268 : c.pressX == 1 ? bar.left + 1 : bar.right - 1;
        f.drag(x, y, {{c.toX, y}});
        EXPECT_EQ(f.scene.items[0].startFrame, c.start) << c.what;
        EXPECT_EQ(f.scene.items[0].endFrame, c.end) << c.what;
    }
}

TEST(TimelineEditor, RandomDragsKeepEveryOrderingRule) {
    Fixture f(600);
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message can be found again.
    std::mt19937 random(20240611);
    for (int i = 0; i < 10; ++i) {
        // Starts are 55 frames apart and lengths run from 20 to 79, so neighbours can overlap in a
        // row until the bind moves them apart. Bar 3 is the locked one and starts at 1 + 55 x 3 =
        // 166.
        const int32_t start = 1 + 55 * i;
        f.scene.addBar(start, start + 20 + int32_t(random() % 60), 1 + int32_t(random() % 3),
                       i == 3);
    }
    for (int m = 0; m < 4; ++m)
        f.scene.marks.addMark("m", 60 + 120 * m);
    test::addPoint(f.scene.points, 100, 10);
    test::addPoint(f.scene.points, 300, 20);
    f.bind();
    // Both bounds are included, hence the + 1.
    auto between = [&](int32_t lo, int32_t hi) {
        return lo + int32_t(random() % uint32_t(hi - lo + 1));
    };

    for (int step = 0; step < 400; ++step) {
        int32_t x = 0;
        int32_t y = 0;
        // Kinds 0 to 2 take a bar by its middle, left edge or right edge, 3 takes a mark and 4 a
        // point.
        const int kind = int(random() % 5);
        // A copy from before the press, to compare with after an undo.
        std::vector<TObjectData> before = f.scene.items;
        if (kind <= 2) {
            const int index = int(random() % f.scene.items.size());
            const PixelRect bar = f.editor.getBarRect(f.scene.items[size_t(index)], true);
            y = (bar.top + bar.bottom) / 2;
            x = kind == 0 ? (bar.left + bar.right) / 2 : kind == 1 ? bar.left + 1 : bar.right - 1;
        } else if (kind == 3) {
            const int m = int(random() % f.scene.marks.getCount());
            x = f.editor.frameX(f.scene.marks.getMark(m)->getFrame());
            y = 28;
        } else {
            const int p = int(random() % f.scene.points.count());
            x = f.editor.frameX(f.scene.points.getItem(p)->getFrame());
            y = 64;
        }
        // The hit is taken before the press, because the press may change what lies under the
        // pointer.
        const TKHitResult hit = f.editor.hitTest(x, y);
        f.editor.mousePress(x, y, false, random() % 4 == 0);
        // Read before the release, while the drag is still active.
        const int state = f.timeline.dragState();
        for (int k = 0; k < 3; ++k)
            f.editor.mouseMove(between(-300, 1300), between(30, 399), false);
        f.editor.mouseRelease();

        for (size_t a = 0; a < f.scene.items.size(); ++a) {
            const TObjectData& d = f.scene.items[a];
            ASSERT_GE(d.startFrame, 1) << step;
            ASSERT_GE(d.endFrame - d.startFrame, 20) << step;
            ASSERT_GE(d.row, 1) << step;
            // No two bars in the scene may meet, whichever of them was dragged.
            for (size_t b = a + 1; b < f.scene.items.size(); ++b)
                ASSERT_FALSE(TKTimeline::barsMeet(d, f.scene.items[b]))
                    << step << ": " << a << "/" << b;
        }
        ASSERT_EQ(f.scene.items[3].startFrame, 166) << "the locked bar never moves";
        for (int m = 1; m < f.scene.marks.getCount(); ++m)
            ASSERT_GE(
                f.scene.marks.getMark(m)->getFrame() - f.scene.marks.getMark(m - 1)->getFrame(), 5)
                << step;
        for (int p = 0; p < f.scene.points.count(); ++p) {
            const TKTransformationPoint* point = f.scene.points.getItem(p);
            ASSERT_GE(point->getFrame(), 2) << step;
            // The move that leads to a point must not begin before the previous point, or before
            // frame 1 for the first point. A point at 300 with a move of 20 needs its predecessor
            // at 280 or earlier.
            const int32_t floor = p > 0 ? f.scene.points.getItem(p - 1)->getFrame() : 1;
            ASSERT_GE(point->getFrame() - point->moveDuration(), floor) << step;
        }
        // Only a bar drag that started here took the snapshot.
        if (hit.code == state && state >= kHitBar && state <= kHitBarRight && random() % 3 == 0) {
            f.timeline.restoreSnapshot();
            f.timeline.clearSnapshot();
            for (size_t a = 0; a < before.size(); ++a) {
                ASSERT_EQ(f.scene.items[a].startFrame, before[a].startFrame) << step;
                ASSERT_EQ(f.scene.items[a].endFrame, before[a].endFrame) << step;
                ASSERT_EQ(f.scene.items[a].row, before[a].row) << step;
            }
        }
    }
}

} // namespace
} // namespace sc
