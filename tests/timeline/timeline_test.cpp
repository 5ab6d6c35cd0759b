// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::FakeScene;

// These getters must work on a timeline that has no scene, host or view. The value -1 stands for
// no playhead and no selection.
TEST(Timeline, StartsUnboundWithTheInitialValues) {
    TKTimeline timeline;
    EXPECT_FALSE(timeline.active());
    EXPECT_EQ(timeline.zoom(), 2);
    EXPECT_EQ(timeline.getPlayhead(), -1);
    EXPECT_EQ(timeline.getSelStart(), -1);
    EXPECT_EQ(timeline.getSelEnd(), -1);
    EXPECT_TRUE(timeline.magnet());
    EXPECT_FALSE(timeline.hasSnapshot());
    EXPECT_EQ(timeline.maxRow(), 0);
}

TEST(Timeline, PlayheadIsClampedAndOnlyAChangeIsReported) {
    TKTimeline timeline;
    FakeScene scene(timeline, 300, {1.0, 100.0});
    scene.bind();
    struct Case {
        double asked;
        int32_t shown;
        int change;
    };
    // The scene has 300 frames, and the playhead may stand one past the end, so 305 becomes 301.
    // Change 1 starts at frame 100, so 99 still reports change 0 and 150 reports change 1.
    for (const Case& c : {Case{0, 1, 0}, Case{305, 301, 1}, Case{150, 150, 1}, Case{99, 99, 0}}) {
        timeline.setPlayhead(c.asked);
        EXPECT_EQ(timeline.getPlayhead(), c.shown) << c.asked;
        EXPECT_EQ(scene.lastFrame, c.shown);
        EXPECT_EQ(scene.lastChange, c.change);
    }
    // Setting the same frame again must not call the scene.
    const int before = scene.playheadChanges;
    timeline.setPlayhead(99);
    EXPECT_EQ(scene.playheadChanges, before);
}

TEST(Timeline, ZoomAndExpandedHeightStayInTheirRanges) {
    TKTimeline timeline;
    struct Case {
        int32_t asked;
        int32_t zoom;
        int bar;
    };
    // Zoom is held to 1..4, so 9 becomes 4. Zoom 2 has bar position 2 and zoom 4 has position 3,
    // while 1 and 3 share position 1.
    for (const Case& c : {Case{1, 1, 1}, Case{3, 3, 1}, Case{9, 4, 3}, Case{2, 2, 2}}) {
        timeline.setZoom(c.asked);
        EXPECT_EQ(timeline.zoom(), c.zoom) << c.asked;
        EXPECT_EQ(timeline.zoomBarPosition(), c.bar) << c.asked;
    }
    // The height is held to 250..700.
    timeline.setExpandedHeight(100);
    EXPECT_EQ(timeline.getExpandedHeight(), 250);
    timeline.setExpandedHeight(900);
    EXPECT_EQ(timeline.getExpandedHeight(), 700);
    // The last zoom set above was 2 px a frame, so 60 px a second stands for 30 frames.
    EXPECT_EQ(timeline.getPixelsPerSecond(), 60);
}

TEST(Timeline, SelectionEndsAreOrderedWhicheverWayTheyWereSet) {
    TKTimeline timeline;
    timeline.setSelection(80, 20);
    EXPECT_EQ(timeline.getSelStart(), 20);
    EXPECT_EQ(timeline.getSelEnd(), 80);
    EXPECT_TRUE(timeline.clearSelection());
    EXPECT_EQ(timeline.getSelStart(), -1);
    EXPECT_EQ(timeline.getSelEnd(), -1);
    // The result tells whether there was something to clear.
    EXPECT_FALSE(timeline.clearSelection());
}

TEST(Timeline, ClearSelectionDeselectsItemsAndTheCursorMotion) {
    TKTimeline timeline;
    FakeScene scene(timeline);
    scene.addBar(1, 30);
    scene.addBar(40, 80);
    test::addMotion(scene.cursors, 10, 20);
    scene.bind();
    timeline.selectAll();
    // The cursor motion's selection is an index in the cursor list, separate from the flags on the
    // items, so it is set on its own here. One clearSelection call has to reset both.
    scene.cursors.setSelectedGroup(0);
    EXPECT_TRUE(scene.items[0].selected && scene.items[1].selected);
    EXPECT_TRUE(timeline.clearSelection());
    EXPECT_FALSE(scene.items[0].selected || scene.items[1].selected);
    EXPECT_EQ(scene.cursors.selectedGroup(), -1);
}

TEST(Timeline, SplitNeedsThePlayheadInsideTheScene) {
    TKTimeline timeline;
    test::CountingHost host;
    timeline.setHost(&host);
    FakeScene scene(timeline, 300);
    scene.bind();
    // The first and the last frame are refused, because a cut there would leave one side without
    // frames of its own. In a scene of 300 frames, 2..299 are allowed.
    for (auto [frame, ok] : {std::pair{1, false}, {2, true}, {299, true}, {300, false}}) {
        timeline.setPlayhead(frame);
        EXPECT_EQ(timeline.canSplitScene(), ok) << frame;
    }
    // Frame 100 would be a valid place to split, so the refusal comes from the scene mode alone.
    timeline.setSceneMode(false);
    timeline.setPlayhead(100);
    EXPECT_FALSE(timeline.canSplitScene());
    timeline.setSceneMode(true);
    EXPECT_FALSE(timeline.canEqualizeScenes());
    // Equalizing goes by the number of scenes the host reports and needs more than the host's
    // initial count.
    host.scenes = 2;
    EXPECT_TRUE(timeline.canEqualizeScenes());
}

TEST(Timeline, SnapshotRestoresEverythingItHolds) {
    TKTimeline timeline;
    FakeScene scene(timeline, 300, {1.0, 100.0});
    scene.addBar(10, 50);
    test::addMotion(scene.cursors, 20, 40);
    scene.marks.addMark("m", 60);
    test::addPoint(scene.points, 120, 10);
    scene.bind();
    timeline.setPlayhead(70);
    timeline.setSelection(30, 90);
    // The snapshot has to hold copies of the values, because the scene's own objects are changed
    // directly below.
    timeline.saveSnapshot();
    EXPECT_TRUE(timeline.hasSnapshot());

    // One value of each kind is changed: a bar, a cursor point, a change time, a mark, a
    // transformation point, the playhead and the selection. A kind missing from the snapshot would
    // show up in the checks after the restore.
    scene.items[0].startFrame = 200;
    scene.items[0].endFrame = 240;
    scene.cursors.getGroup(0)->getPoint(0)->setTime(25);
    scene.frames.setFrameTime(1, 130);
    scene.frames.setExtraFrames(5);
    scene.marks.getMark(0)->setPosition(80);
    scene.points.getItem(0)->setTime(150);
    timeline.setPlayheadField(10);
    timeline.setSelection(5, 6);

    timeline.restoreSnapshot();
    EXPECT_EQ(scene.items[0].startFrame, 10);
    EXPECT_EQ(scene.items[0].endFrame, 50);
    EXPECT_DOUBLE_EQ(scene.cursors.getGroup(0)->getPoint(0)->time(), 20);
    EXPECT_DOUBLE_EQ(scene.frames.getFrameTime(1), 100);
    EXPECT_EQ(scene.marks.getMark(0)->getFrame(), 60);
    EXPECT_EQ(scene.points.getItem(0)->getFrame(), 120);
    EXPECT_EQ(timeline.getPlayhead(), 70);
    EXPECT_EQ(timeline.getSelStart(), 30);
    EXPECT_EQ(timeline.getSelEnd(), 90);
    // A restore keeps the snapshot, so the same state can be restored again until it is cleared.
    EXPECT_TRUE(timeline.hasSnapshot());
    timeline.clearSnapshot();
    EXPECT_FALSE(timeline.hasSnapshot());
}

TEST(Timeline, RestoreAfterAnItemWasAddedLeavesItemsButRestoresTheRest) {
    TKTimeline timeline;
    FakeScene scene(timeline, 300, {1.0, 100.0});
    scene.addBar(10, 50);
    test::addMotion(scene.cursors, 20, 40);
    scene.bind();
    timeline.setPlayhead(70);
    timeline.saveSnapshot();
    scene.items[0].startFrame = 30;
    // The snapshot holds one item and the scene now has two. With the counts differing, the items
    // are left as they are, so bar 0 stays at 30 instead of going back to 10, while the cursor,
    // the changes and the playhead are still restored.
    scene.addBar(100, 140);
    scene.cursors.getGroup(0)->getPoint(1)->setTime(45);
    scene.frames.setFrameTime(1, 110);
    timeline.setPlayheadField(5);

    timeline.restoreSnapshot();
    EXPECT_EQ(scene.items[0].startFrame, 30);
    EXPECT_DOUBLE_EQ(scene.cursors.getGroup(0)->getPoint(1)->time(), 40);
    EXPECT_DOUBLE_EQ(scene.frames.getFrameTime(1), 100);
    EXPECT_EQ(timeline.getPlayhead(), 70);
}

TEST(Timeline, UpdatesNestAndRepaintOnceAtTheOutermostEnd) {
    TKTimeline timeline;
    test::CountingView view;
    timeline.setView(&view);
    timeline.beginUpdate();
    timeline.beginUpdate();
    // A refresh inside an update is held back. The inner endUpdate still leaves one level open, so
    // the repaint comes with the second one, and just once.
    timeline.refresh();
    timeline.endUpdate();
    EXPECT_EQ(view.repaints, 0);
    EXPECT_TRUE(timeline.updateLocked());
    timeline.endUpdate();
    EXPECT_EQ(view.repaints, 1);
    EXPECT_FALSE(timeline.updateLocked());
}

// Rows before and after ResolveRowOverlaps(false).
TEST(Timeline, ResolveRowOverlapsPushesBarsApartButNeverAboveRowOne) {
    struct Bar {
        int32_t start, end, row;
    };
    struct Case {
        const char* what;
        std::vector<Bar> bars;
        std::vector<int32_t> rows;
    };
    // A bar's end frame belongs to the bar: 1..50 and 50..80 share frame 50 and must be separated,
    // while 1..49 and 50..80 may share a row. The expected rows are listed in the order the bars
    // were added.
    const std::vector<Case> cases = {
        {"two overlapping bars in row 1", {{1, 100, 1}, {50, 150, 1}}, {1, 2}},
        {"a bar in row 2 overlapping one above moves up", {{1, 100, 1}, {50, 150, 2}}, {1, 2}},
        {"touching frames overlap", {{1, 50, 1}, {50, 80, 1}}, {1, 2}},
        {"neighbours do not", {{1, 49, 1}, {50, 80, 1}}, {1, 1}},
        // The third pushes the second further down on its way to row 2.
        {"three in a stack", {{1, 100, 1}, {10, 90, 1}, {20, 80, 1}}, {1, 3, 2}},
        {"an overlap in row 3 goes up when row 2 is free", {{1, 100, 3}, {50, 150, 3}}, {3, 2}},
    };
    for (const Case& c : cases) {
        TKTimeline timeline;
        FakeScene scene(timeline);
        for (const Bar& b : c.bars)
            scene.addBar(b.start, b.end, b.row);
        // Binding resolves the overlaps, so no further call is needed before the rows are read.
        scene.bind();
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(scene.items[i].row, c.rows[i]) << c.what << " bar " << i;
        // Whatever rows come out, no two bars may meet. This also guards cases added later with a
        // wrong expectation.
        for (size_t i = 0; i < scene.items.size(); ++i)
            for (size_t j = i + 1; j < scene.items.size(); ++j)
                EXPECT_FALSE(TKTimeline::barsMeet(scene.items[i], scene.items[j])) << c.what;
    }
}

TEST(Timeline, APushThatFailsChangesNoRow) {
    TKTimeline timeline;
    FakeScene scene(timeline);
    scene.addBar(1, 100, 2);
    scene.addBar(50, 150, 1);
    scene.bind();
    // Pushing bar 0 up meets bar 1 in row 1, which cannot go to row 0.
    EXPECT_FALSE(timeline.pushObjectRow(0, -1));
    EXPECT_EQ(scene.items[0].row, 2);
    EXPECT_EQ(scene.items[1].row, 1);
    // The other direction has room: bar 1 goes down to row 2, meets bar 0 there and sends it on to
    // row 3.
    EXPECT_TRUE(timeline.pushObjectRow(1, 1));
    EXPECT_EQ(scene.items[1].row, 2);
    EXPECT_EQ(scene.items[0].row, 3);
}

TEST(Timeline, CompactFloatsBarsUpWhereTheyFit) {
    TKTimeline timeline;
    FakeScene scene(timeline);
    scene.addBar(1, 100, 1);
    scene.addBar(200, 300, 4);
    scene.addBar(50, 120, 5);
    scene.bind();
    // Bar 1 at 200..300 is free of the others and rises from row 4 to row 1. Bar 2 at 50..120
    // overlaps 1..100, so row 2 is as high as it gets.
    timeline.compactObjectRows();
    // The row count is brought up to date after the rows have changed, so that maxRow reports 2
    // and no longer 5.
    timeline.updateObjectRowCount();
    EXPECT_EQ(scene.items[1].row, 1);
    EXPECT_EQ(scene.items[2].row, 2);
    EXPECT_EQ(timeline.maxRow(), 2);
}

TEST(Timeline, WithoutItemsThereAreNoRows) {
    TKTimeline timeline;
    FakeScene scene(timeline);
    scene.bind();
    // Both calls have to cope with an empty item list, and the count must come out as 0, not 1.
    timeline.compactObjectRows();
    timeline.updateObjectRowCount();
    EXPECT_EQ(timeline.maxRow(), 0);
}

TEST(Timeline, TheVerticalRangeReachesTheDeepestRow) {
    TKTimeline timeline;
    FakeScene scene(timeline);
    constexpr int kRows = 200;
    // Each bar starts 200 frames after the one before and is 100 frames long. None of them meet,
    // so binding leaves them in their 200 separate rows.
    for (int row = 1; row <= kRows; ++row)
        scene.addBar(1 + 200 * (row - 1), 100 + 200 * (row - 1), row);
    scene.bind();
    timeline.setBodySize(800, 200);
    timeline.updateObjectRowCount();
    EXPECT_EQ(timeline.maxRow(), kRows);
    // The bottom of row n is 21 x n - 2 px below the base, so row 200 ends 4198 px below it.
    const int32_t deepestBottom = timeline.objectAreaBase() + 21 * kRows - 2;
    // Far more than the range allows, so the position is cut to the largest scroll. Were the range
    // too short, the lowest bars could never be scrolled into view.
    timeline.setVertScrollPos(100000);
    // The last bar lies inside the body at the largest scroll.
    EXPECT_GE(timeline.vertScrollPos() + timeline.bodyHeight(), deepestBottom);
}

TEST(Timeline, ExtendSceneToObjectsLengthensToTheLatestBar) {
    TKTimeline timeline;
    FakeScene scene(timeline, 300);
    scene.addBar(250, 420);
    scene.bind();
    timeline.extendSceneToObjects();
    EXPECT_EQ(scene.frames.getLength(), 420);
    // With its latest bar now ending at 100, the scene still keeps its 420 frames: the call
    // lengthens and never shortens.
    scene.items[0].endFrame = 100;
    timeline.extendSceneToObjects();
    EXPECT_EQ(scene.frames.getLength(), 420);
}

TEST(Timeline, StretchScalesTheRangeAndShiftsWhatFollows) {
    TKTimeline timeline;
    FakeScene scene(timeline, 300, {1.0, 50.0, 150.0});
    scene.addBar(60, 80);   // inside 40..140
    scene.addBar(160, 200); // after it
    scene.marks.addMark("a", 90);
    scene.marks.addMark("b", 200);
    scene.bind();
    timeline.saveSnapshot();
    // 40..140 (100 frames) becomes 200 frames.
    EXPECT_EQ(timeline.stretchTimeRange(200, false, 40, 140), 200);
    EXPECT_EQ(scene.items[0].startFrame, 80);
    EXPECT_EQ(scene.items[0].endFrame, 100);
    EXPECT_EQ(scene.items[1].startFrame, 260);
    EXPECT_EQ(scene.marks.getMark(0)->getFrame(), 140);
    EXPECT_EQ(scene.marks.getMark(1)->getFrame(), 300);
    EXPECT_EQ(scene.frames.getFrameStart(1), 60);
    EXPECT_EQ(scene.frames.getFrameStart(2), 250);
    EXPECT_EQ(scene.frames.getLength(), 400);
}

TEST(Timeline, StretchRetriesWithOneMoreFrameUntilMarksKeepTheirOrder) {
    TKTimeline timeline;
    FakeScene scene(timeline, 300);
    scene.marks.addMark("a", 20);
    scene.marks.addMark("b", 23);
    scene.marks.addMark("c", 26);
    scene.bind();
    timeline.saveSnapshot();
    // 20..30 squeezed to 1 frame would put all three marks on frame 20.
    const int32_t used = timeline.stretchTimeRange(1, false, 20, 30);
    EXPECT_GT(used, 1);
    for (int i = 0; i + 1 < scene.marks.getCount(); ++i)
        EXPECT_LT(scene.marks.getMark(i)->getFrame(), scene.marks.getMark(i + 1)->getFrame());
    // One frame less would have broken the order.
    TKTimeline check;
    FakeScene again(check, 300);
    again.marks.addMark("a", 20);
    again.marks.addMark("b", 23);
    again.marks.addMark("c", 26);
    again.bind();
    check.saveSnapshot();
    EXPECT_EQ(check.stretchTimeRange(used, false, 20, 30), used);
    // If used is 2, one frame less is the length 1 that was already tried above. Otherwise the
    // marks are put back first, so that the shorter length is tried on the original positions.
    if (used > 2) {
        check.restoreSnapshot();
        EXPECT_GT(check.stretchTimeRange(used - 1, false, 20, 30), used - 1);
    }
}

TEST(Timeline, UnbindingForgetsTheSceneAndTheDyingTimelineTellsIt) {
    // Held by pointer so that the timeline can be destroyed while the scene is still alive.
    auto timeline = std::make_unique<TKTimeline>();
    FakeScene scene(*timeline);
    scene.addBar(1, 30);
    scene.bind();
    EXPECT_EQ(timeline->doGetObjectCount(), 1);
    timeline->unbind(&scene);
    EXPECT_FALSE(timeline->active());
    EXPECT_EQ(timeline->doGetObjectCount(), 0);
    EXPECT_EQ(timeline->frameFile(), nullptr);
    // An unbind asked for by the scene is not reported back to it.
    EXPECT_EQ(scene.unbinds, 0);
    // After unbinding, the same scene can be bound again. The timeline is then destroyed while
    // bound, and this time the scene must be told, exactly once.
    scene.bind();
    timeline.reset();
    EXPECT_EQ(scene.unbinds, 1);
}

} // namespace
} // namespace sc
