// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::FakeScene;

// Members are initialized in declaration order, so timeline has to stay above scene, whose
// constructor receives it. The host is attached in the constructor body, before a test binds the
// scene.
struct Fixture {
    explicit Fixture(int32_t length = 900) : scene(timeline, length) { timeline.setHost(&host); }

    TKTimeline timeline;
    test::CountingHost host;
    FakeScene scene;
};

TEST(TimelineCommands, DeleteSelectionCutsTheRangeOutOfTheCursorPointsAndScene) {
    Fixture f(300);
    test::addPoint(f.scene.points, 50, 5);
    test::addPoint(f.scene.points, 120, 5); // inside: deleted
    test::addPoint(f.scene.points, 200, 5); // after: pulled back
    test::addMotion(f.scene.cursors, 150, 180);
    f.scene.bind();
    std::vector<std::pair<int, int>> ranges;
    // Copying the current events and replacing one callback keeps the other callbacks for the
    // second bind.
    TKTimelineEvents events = f.timeline.events();
    events.onDeleteRange = [&](int a, int b) { ranges.emplace_back(a, b); };
    f.timeline.bind(&f.scene, events);
    // The selection end is exclusive: 100 to 131 covers frames 100..130, which is what the handler
    // is told. The cut is 31 frames long, so the point at 200 lands on 169 and the motion start at
    // 150 on 119.
    f.timeline.setSelection(100, 131);
    // Saved so that there is a snapshot for the deletion to drop.
    f.timeline.saveSnapshot();

    ASSERT_TRUE(f.timeline.deleteSelection());
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{100, 130}}));
    ASSERT_EQ(f.scene.points.count(), 2);
    EXPECT_EQ(f.scene.points.getItem(1)->getFrame(), 169);
    EXPECT_EQ(f.scene.cursors.getGroup(0)->firstPoint()->getFrame(), 119);
    EXPECT_EQ(f.timeline.getSelStart(), -1);
    EXPECT_FALSE(f.timeline.hasSnapshot()) << "the step cannot be undone by the timeline";
    EXPECT_GT(f.host.modified, 0);
    // Nothing to delete without a selection.
    EXPECT_FALSE(f.timeline.deleteSelection());
    // The refused second call must not reach the handler either.
    EXPECT_EQ(ranges.size(), 1u);
}

TEST(TimelineCommands, EraseSelectionKeepsTheTimingAndPutsThePlayheadAtItsStart) {
    Fixture f(300);
    f.scene.bind();
    std::vector<std::pair<int, int>> ranges;
    TKTimelineEvents events = f.timeline.events();
    // The handler plays a scene whose erase fails. Its false result and its text have to travel
    // through the timeline to the caller of eraseSelection.
    events.onEraseRange = [&](int a, int b, std::string& error) {
        ranges.emplace_back(a, b);
        error = "disk full";
        return false;
    };
    f.timeline.bind(&f.scene, events);
    f.timeline.setSelection(40, 61);
    std::string error;
    EXPECT_FALSE(f.timeline.eraseSelection(&error)) << "a failed erase is reported";
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{40, 60}}));
    // Erasing keeps the length at 300, unlike deleting. The playhead move and the cleared
    // selection happen even though the handler failed.
    EXPECT_EQ(f.timeline.sceneLength(), 300);
    EXPECT_EQ(f.timeline.getPlayhead(), 40);
    EXPECT_EQ(f.timeline.getSelStart(), -1);
}

TEST(TimelineCommands, VisibilityEntriesStretchTheBarToTheSceneEnds) {
    struct Case {
        int how;
        int32_t start, end;
    };
    // Entry 0 stretches both ends, 1 moves the end to the scene length of 900, and 2 moves the
    // start to frame 1.
    for (const Case c : {Case{0, 1, 900}, Case{1, 100, 900}, Case{2, 1, 160}}) {
        SCOPED_TRACE(c.how);
        Fixture f;
        f.scene.addBar(100, 160);
        const int fixed = f.scene.addBar(300, 400, 2);
        // A bar that is not resizable has to ignore the request. With entries 0 and 2 its start
        // would otherwise jump from 300 to 1.
        f.scene.items[size_t(fixed)].resizable = 0;
        f.scene.bind();
        f.timeline.setItemVisibility(0, c.how);
        EXPECT_EQ(f.scene.items[0].startFrame, c.start);
        EXPECT_EQ(f.scene.items[0].endFrame, c.end);
        EXPECT_TRUE(f.timeline.hasSnapshot());
        f.timeline.setItemVisibility(fixed, c.how);
        EXPECT_EQ(f.scene.items[size_t(fixed)].startFrame, 300);
        // One undo still brings back 100..160, so the refused request for the fixed bar must not
        // have replaced the snapshot of the first one.
        f.timeline.undo();
        EXPECT_EQ(f.scene.items[0].startFrame, 100);
        EXPECT_EQ(f.scene.items[0].endFrame, 160);
    }
}

TEST(TimelineCommands, AMarkIsAddedAtThePlayheadAndRemovedFromThere) {
    Fixture f;
    f.scene.bind();
    f.timeline.setPlayhead(120);
    // The call returns the index of the new mark. The number 7 is stored as text in the first
    // parameter.
    const int index = f.timeline.addMarkAtPlayhead(TKTimelineMark::kGoToScene, 7);
    ASSERT_EQ(index, 0);
    const TKTimelineMark* mark = f.scene.marks.getMark(0);
    EXPECT_EQ(mark->getFrame(), 120);
    EXPECT_EQ(mark->action(), TKTimelineMark::kGoToScene);
    EXPECT_EQ(mark->param1(), "7");
    EXPECT_EQ(mark->param2(), "10000");
    EXPECT_EQ(f.scene.marks.selected(), 0) << "the playhead stands on it";
    // Another mark at the same frame is not added while one is selected.
    EXPECT_EQ(f.timeline.addMarkAtPlayhead(TKTimelineMark::kStop, 7), -1);
    // Nor one frame away, where the list refuses it.
    f.timeline.setPlayhead(121);
    EXPECT_EQ(f.timeline.addMarkAtPlayhead(TKTimelineMark::kStop, 7), -1);
    EXPECT_EQ(f.scene.marks.getCount(), 1);
    // The playhead is at 121 and the mark at 120, so no mark is selected and there is nothing to
    // remove.
    EXPECT_FALSE(f.timeline.removeSelectedMark());

    int deleted = -1;
    TKTimelineEvents events = f.timeline.events();
    // The timeline hands over the index and leaves the removal to the handler, so the handler has
    // to delete the mark itself.
    events.onDeleteMark = [&](int i) {
        deleted = i;
        f.scene.marks.deleteMark(i);
    };
    f.timeline.bind(&f.scene, events);
    // Going back to 120 selects the mark again, which removeSelectedMark depends on.
    f.timeline.setPlayhead(120);
    EXPECT_TRUE(f.timeline.removeSelectedMark());
    EXPECT_EQ(deleted, 0) << "the scene deletes it";
    EXPECT_EQ(f.scene.marks.getCount(), 0);
    EXPECT_EQ(f.scene.marks.selected(), -1);
}

TEST(TimelineCommands, DeletingACursorMotionLeavesTheOthers) {
    Fixture f;
    test::addMotion(f.scene.cursors, 10, 40);
    test::addMotion(f.scene.cursors, 60, 90);
    f.scene.bind();
    // The motion to be deleted is selected first. If index 0 stayed selected, it would then point
    // at the motion 60..90 that moved up into its place.
    f.scene.cursors.setSelectedGroup(0);
    f.timeline.deleteCursorMotion(0);
    ASSERT_EQ(f.scene.cursors.groupCount(), 1);
    EXPECT_EQ(f.scene.cursors.getGroup(0)->firstPoint()->getFrame(), 60);
    EXPECT_EQ(f.scene.cursors.selectedGroup(), -1);
    // An index past the end is ignored.
    f.timeline.deleteCursorMotion(5);
    EXPECT_EQ(f.scene.cursors.groupCount(), 1);
}

} // namespace
} // namespace sc
