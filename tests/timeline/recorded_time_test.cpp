// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::FakeScene;

// A bound timeline 1000 x 400 px at zoom 2, scrolled to the start, without
// the magnet.
struct Fixture {
    // The members are built in the order they are declared, so the timeline exists before the
    // scene and the editor that are constructed from it.
    explicit Fixture(int32_t length = 300, const std::vector<double>& changes = {1.0})
        : scene(timeline, length, changes), editor(timeline) {
        timeline.setHost(&host);
    }
    // Kept apart from the constructor so that a test can fill the scene first. The body size is
    // set before the scroll bar and the row count are brought up to date.
    void bind() {
        scene.bind();
        timeline.setMagnet(false);
        timeline.setBodySize(1000, 400);
        timeline.updateHorzScrollBar();
        timeline.updateObjectRowCount();
    }
    // One press, the moves in the given order at the same height, then the release. Several moves
    // in one call check that the last position counts and not the path to it.
    void drag(int32_t x, int32_t y, std::initializer_list<int32_t> moves) {
        editor.mousePress(x, y, false, false);
        for (int32_t mx : moves)
            editor.mouseMove(mx, y, false);
        editor.mouseRelease();
    }
    std::vector<int32_t> changeStarts() const {
        std::vector<int32_t> out;
        for (int i = 0; i < scene.frames.count(); ++i)
            out.push_back(scene.frames.getFrameStart(i));
        return out;
    }

    // Must stay ahead of scene and editor: they are constructed from it, and this order also
    // destroys it after them.
    TKTimeline timeline;
    test::CountingHost host;
    FakeScene scene;
    TKTimelineEditor editor;
};

// Covers how each kind of item reacts to 10 frames inserted at 50. Things after 50 move by 10, the
// object across it grows, the clip across it stays as it is, and the cursor motion across it is
// cut in two.
TEST(RecordedTime, InsertingTimeMovesWhatFollowsAndLengthensWhatSpansIt) {
    Fixture f(300, {1.0, 100.0, 200.0});
    const int balloon = f.scene.addBar(40, 80); // kind 2 object
    // Marked as an object, this bar is stretched by the insertion. The clip below spans frame 50
    // as well but keeps its end at 90.
    f.scene.items[size_t(balloon)].isObject = 1;
    const int clip = f.scene.addBar(30, 90, 2);
    f.scene.items[size_t(clip)].kind = kTimelineKindSceneClip;
    const int later = f.scene.addBar(120, 150, 3);
    f.scene.marks.addMark("", 60);
    f.scene.marks.addMark("", 150);
    test::addPoint(f.scene.points, 160, 10);
    test::addMotion(f.scene.cursors, 20, 70); // split at 50
    test::addMotion(f.scene.cursors, 110, 130);
    f.bind();

    f.timeline.insertTimeAt(50, 10);
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 110, 210}));
    EXPECT_EQ(f.timeline.sceneLength(), 310);
    EXPECT_EQ(f.scene.items[size_t(balloon)].endFrame, 90);
    EXPECT_EQ(f.scene.items[size_t(clip)].endFrame, 90) << "clips keep their length";
    EXPECT_EQ(f.scene.items[size_t(later)].startFrame, 130);
    EXPECT_EQ(f.scene.marks.getMark(0)->getFrame(), 70);
    EXPECT_EQ(f.scene.marks.getMark(1)->getFrame(), 160);
    EXPECT_EQ(f.scene.points.getItem(0)->getFrame(), 170);
    // Two motions have become three. The one at 20..70 now ends at 50 and resumes at 60, leaving
    // the inserted frames between its halves, and the one at 110 has moved to 120.
    ASSERT_EQ(f.scene.cursors.groupCount(), 3);
    EXPECT_EQ(f.scene.cursors.getGroup(0)->lastPoint()->getFrame(), 50);
    EXPECT_EQ(f.scene.cursors.getGroup(1)->firstPoint()->getFrame(), 60);
    EXPECT_EQ(f.scene.cursors.getGroup(2)->firstPoint()->getFrame(), 120);

    // Inside the last change the scene simply grows.
    f.timeline.insertTimeAt(250, 5);
    // The last change starts at 210, before the insertion at 250, so no start moves and just the
    // length goes from 310 to 315.
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 110, 210}));
    EXPECT_EQ(f.timeline.sceneLength(), 315);
}

TEST(RecordedTime, TheInsertTagDragInsertsTheFramesDraggedOverAndUndoTakesThemOut) {
    Fixture f(300, {1.0, 200.0});
    f.scene.addBar(150, 180);
    f.bind();
    // At two pixels per frame, frame 101 lies (101 - 1) * 2 = 200 px from the left.
    f.timeline.setPlayhead(101); // handle at x 200, its tag right of it
    const PixelRect tag = f.editor.getInsertTagRect();
    const int32_t x = (tag.left + tag.right) / 2;
    const int32_t y = (tag.top + tag.bottom) / 2;
    ASSERT_EQ(f.editor.hitTest(x, y).code, kHitInsertTag);
    // Moving left of the press inserts nothing; 40 px right are 20 frames.
    f.drag(x, y, {x - 30, x + 40});
    EXPECT_EQ(f.scene.items[0].startFrame, 170);
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 220}));
    // The count can still be read after the release. The bar's move from 150 to 170 and the
    // change's from 200 to 220 show the same 20 frames.
    EXPECT_EQ(f.timeline.insertCount(), 20);
    ASSERT_TRUE(f.timeline.hasSnapshot());
    f.timeline.undo();
    EXPECT_EQ(f.scene.items[0].startFrame, 150);
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 200}));
}

// One kind of item at a time holds the scene end, so each limit is tested without help from the
// others.
TEST(RecordedTime, TheSceneEndStopsAtTheLatestFrameInUseAndUndoesToItsLength) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> use;
        int32_t shortest;
    };
    const std::vector<Case> cases = {
        {"bar", [](Fixture& f) { f.scene.addBar(10, 220); }, 220},
        {"mark", [](Fixture& f) { f.scene.marks.addMark("", 230); }, 230},
        {"point", [](Fixture& f) { test::addPoint(f.scene.points, 240, 5); }, 240},
        {"cursor", [](Fixture& f) { test::addMotion(f.scene.cursors, 20, 250); }, 250},
        {"playhead", [](Fixture& f) { f.timeline.setPlayhead(260); }, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, with one change starting on frame 1, so no later change
        // start can hold the end back.
        Fixture f(300);
        f.bind();
        c.use(f);
        const int32_t x = f.editor.frameX(300) + 5;
        ASSERT_EQ(f.editor.hitTest(x, 200).code, kHitSceneEnd);
        // 2000 px are 1000 frames, far more than the 300 there are, so the item in use decides
        // where the end stops.
        f.drag(x, 200, {x - 2000});
        EXPECT_EQ(f.timeline.sceneLength(), c.shortest);
        // The press is 5 px right of the last frame and the move ends 105 px right of it. The 100
        // px between them are 50 frames.
        f.drag(f.editor.frameX(c.shortest) + 5, 200, {f.editor.frameX(c.shortest) + 105});
        EXPECT_EQ(f.timeline.sceneLength(), c.shortest + 50);
        // Undo takes back the last drag alone: the length returns to the shortest one, not to the
        // first 300.
        f.timeline.undo();
        EXPECT_EQ(f.timeline.sceneLength(), c.shortest);
    }
}

TEST(RecordedTime, MovingAChangeBoundaryMovesEverythingAfterIt) {
    Fixture f(400, {1.0, 100.0, 200.0});
    const int before = f.scene.addBar(20, 60);
    const int after = f.scene.addBar(120, 160, 2);
    f.scene.marks.addMark("", 150);
    test::addPoint(f.scene.points, 170, 5);
    test::addMotion(f.scene.cursors, 110, 130);
    f.bind();
    f.timeline.setPlayhead(140);

    // Moves the boundary at 100 by 15 frames and all that follows with it: the later change to
    // 215, the bar from 120 to 135, the mark from 150 to 165 and the playhead from 140 to 155. The
    // bar at 20 lies before the boundary and stays.
    f.timeline.moveChangeBoundary(1, 15, true);
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 115, 215}));
    EXPECT_EQ(f.scene.items[size_t(before)].startFrame, 20);
    EXPECT_EQ(f.scene.items[size_t(after)].startFrame, 135);
    EXPECT_EQ(f.scene.marks.getMark(0)->getFrame(), 165);
    EXPECT_EQ(f.scene.points.getItem(0)->getFrame(), 185);
    EXPECT_EQ(f.scene.cursors.getGroup(0)->firstPoint()->getFrame(), 125);
    EXPECT_EQ(f.timeline.getPlayhead(), 155);
    EXPECT_EQ(f.timeline.sceneLength(), 415);
}

TEST(RecordedTime, AChangeBoundaryDragStopsBeforeWhatItsChangeHolds) {
    Fixture f(400, {1.0, 100.0, 200.0});
    f.scene.marks.addMark("", 150); // inside change 1: its boundary stays after 151
    f.bind();
    // Inside change 1, below the ruler on the changes track.
    const int32_t x = f.editor.frameX(130);
    ASSERT_EQ(f.editor.hitTest(x, 32).code, kHitChange);
    EXPECT_EQ(f.timeline.changeBoundaryLimit(1), 151);
    // 400 px would be 200 frames to the left, but the end of the change stops at 151, one frame
    // after the mark at 150.
    f.drag(x, 32, {x - 400});
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 100, 151}));
    EXPECT_EQ(f.timeline.selFrom(), -1) << "the release clears the selection";
    f.drag(x, 32, {x + 60});
    // 60 px are 30 frames: 151 + 30 = 181.
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 100, 181}));
    f.timeline.undo();
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 100, 151}));

    // Locked changes refuse the press.
    f.timeline.setChangesLocked(true);
    f.drag(x, 32, {x + 60});
    EXPECT_EQ(f.changeStarts(), (std::vector<int32_t>{1, 100, 151}));
}

TEST(RecordedTime, ACursorMotionMovesBetweenItsNeighboursAndStretchesUpToTheNext) {
    Fixture f(300);
    test::addMotion(f.scene.cursors, 20, 40);
    test::addMotion(f.scene.cursors, 60, 80);
    test::addMotion(f.scene.cursors, 120, 140);
    f.bind();
    // Looks the group up on each call, because merging and undoing change which motion an index
    // refers to.
    const auto frames = [&](int g) {
        const TKCursorGroup* group = f.scene.cursors.getGroup(g);
        return std::pair(group->firstPoint()->getFrame(), group->lastPoint()->getFrame());
    };
    const int32_t y = 45; // the Cursors track
    const int32_t x = f.editor.frameX(70);
    ASSERT_EQ(f.editor.hitTest(x, y).code, kHitCursorMotion);
    // Far right it stops on the next motion's start, far left on the
    // previous one's end; motions that meet become one at the release.
    f.drag(x, y, {x + 1000});
    ASSERT_EQ(f.scene.cursors.groupCount(), 2);
    // The dragged motion spans 20 frames from first to last point. Its end stops at 120, which
    // puts its start at 100, and joined with 120..140 it reads 100..140.
    EXPECT_EQ(frames(1), std::pair(100, 140));
    f.timeline.undo();
    ASSERT_EQ(f.scene.cursors.groupCount(), 3);
    EXPECT_EQ(frames(1), std::pair(60, 80));
    f.drag(x, y, {x - 1000});
    ASSERT_EQ(f.scene.cursors.groupCount(), 2);
    // The mirror case: the start stops at 40, the end lands on 60, and joining with 20..40 gives
    // 20..60.
    EXPECT_EQ(frames(0), std::pair(20, 60));
    f.timeline.undo();
    ASSERT_EQ(f.scene.cursors.groupCount(), 3);

    // Its end stretches the motion to the frame left of the pointer's, at
    // most to the next motion's start.
    const int32_t end = f.editor.frameX(80) + 1;
    ASSERT_EQ(f.editor.hitTest(end, y).code, kHitCursorEnd);
    // The pointer is over frame 91, so the end becomes 90.
    f.drag(end, y, {f.editor.frameX(91) + 1});
    EXPECT_EQ(frames(1), std::pair(60, 90));
    ASSERT_EQ(f.editor.hitTest(f.editor.frameX(90) + 1, y).code, kHitCursorEnd);
    f.drag(f.editor.frameX(90) + 1, y, {end + 1000});
    ASSERT_EQ(f.scene.cursors.groupCount(), 2);
    // Stretched to 120, the motion touches the one at 120..140 and joins it, while its start at 60
    // stays.
    EXPECT_EQ(frames(1), std::pair(60, 140));
    // Locked cursors refuse the drags.
    f.timeline.setCursorsLocked(true);
    // This x still lies inside the joined motion, so it is the lock that keeps the drag from
    // having an effect.
    f.drag(x, y, {x + 40});
    EXPECT_EQ(frames(1), std::pair(60, 140));
}

} // namespace
} // namespace sc
