// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/typed_stream.h"
#include "model/timeline_marks.h"
#include "slide_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::Bytes;

// Builds lists of timeline marks, changes them through their public calls and compares the
// outcome. The two helpers flatten a list into whole frame numbers and ids in index order, so one
// comparison checks content, count and order together. The stream tests work on bytes laid out by
// hand: one compares them with what saving writes, the others feed them to the loader. Each test
// builds its own lists, so nothing carries over between tests.
std::vector<int> frames(const TKTimelineMarks& marks) {
    std::vector<int> out;
    for (int i = 0; i < marks.getCount(); ++i)
        out.push_back(marks.getMark(i)->getFrame());
    return out;
}

std::vector<int32_t> ids(const TKTimelineMarks& marks) {
    std::vector<int32_t> out;
    for (int i = 0; i < marks.getCount(); ++i)
        out.push_back(marks.getMark(i)->id());
    return out;
}

TEST(TimelineMarks, RefusesMarksWithinOneFrame) {
    struct Case {
        double existing;
        double added;
        bool accepted;
    };
    // A distance of exactly one frame is still refused, on either side. The pair 10.6 and 12 is
    // accepted, which shows that 10.6 is not rounded up to 11 before the comparison.
    const Case cases[] = {{10, 9, false}, {10, 10, false},   {10, 11, false}, {10, 12, true},
                          {10, 8, true},  {10.6, 11, false}, {10.6, 12, true}};
    for (const Case& c : cases) {
        TKTimelineMarks marks;
        ASSERT_EQ(marks.addMark("a", c.existing), 0);
        // Only the sign is compared, because an accepted mark returns its sorted index: 0 for a
        // mark at 8, 1 for one at 12.
        EXPECT_EQ(marks.addMark("b", c.added) >= 0, c.accepted) << c.existing << " " << c.added;
    }
}

TEST(TimelineMarks, IdsAndSortOrder) {
    TKTimelineMarks marks;
    EXPECT_EQ(marks.addMark("first", 50), 0);
    EXPECT_EQ(marks.getMark(0)->id(), 1);
    // The return value is the index after sorting, not the id: frame 20 goes ahead of 50, so the
    // second mark also gets 0.
    EXPECT_EQ(marks.addMark("second", 20), 0);
    marks.addMark("third", 80);
    EXPECT_EQ(frames(marks), (std::vector<int>{20, 50, 80}));
    EXPECT_EQ(ids(marks), (std::vector<int32_t>{2, 1, 3}));
    // The next id is the highest in the list plus one, not a running counter: after 5 comes 6, and
    // once the mark with 6 is deleted, 6 is given out again.
    marks.getMark(2)->setId(5);
    EXPECT_EQ(marks.getMark(marks.addMark("x", 100))->id(), 6);
    marks.deleteMark(3);
    EXPECT_EQ(marks.getMark(marks.addMark("y", 100))->id(), 6);
    marks.deleteMark(99); // ignored
    EXPECT_EQ(marks.getMark(99), nullptr);
}

TEST(TimelineMarks, SplitAndAppend) {
    TKTimelineMarks marks;
    for (double f : {10.0, 30.0, 45.0})
        marks.addMark("m", f);
    TKTimelineMarks second;
    // The mark on the split frame goes to the second list, where that frame becomes frame 1: 30
    // turns into 1 and 45 into 16. Ids are kept.
    marks.splitAt(30, second);
    EXPECT_EQ(frames(marks), std::vector<int>{10});
    EXPECT_EQ(frames(second), (std::vector<int>{1, 16}));
    EXPECT_EQ(ids(second), (std::vector<int32_t>{2, 3}));

    TKTimelineMarks merged;
    for (double f : {1.0, 5.0, 9.0, 13.0})
        merged.addMark("m", f);
    TKTimelineMarks source;
    source.addMark("a", 3);
    source.addMark("b", 7);
    // Appended marks are renumbered, since their ids 1 and 2 are already taken by the four marks
    // here; they become 5 and 6.
    merged.appendShifted(100, source);
    EXPECT_EQ(ids(merged), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(frames(merged).back(), 107);
    EXPECT_EQ(source.getCount(), 0);
}

TEST(TimelineMarks, DeleteRangeShiftsLaterMarks) {
    TKTimelineMarks marks;
    for (double f : {5.0, 10.0, 20.0, 30.0})
        marks.addMark("m", f);
    // Both ends belong to the range, so 10 and 20 go. The 13 frames from 8 to 20 close up, which
    // brings 30 to 17.
    marks.deleteRange(8, 20, true);
    EXPECT_EQ(frames(marks), (std::vector<int>{5, 17}));
}

TEST(TimelineMarks, WritesTheRecordByteForByte) {
    TKTimelineMarks marks;
    marks.addMark("Go", 12);
    TKTimelineMark* m = marks.getMark(0);
    m->setAction(TKTimelineMark::kGoToUrl);
    m->setParams("http://x", "1");
    TKRecordedAction rec{3, 4, "OK", 43, 1};
    marks.addRecordedMark(rec, 30.5);

    Bytes expected;
    // The count leads. Each mark then has its id, position, name, action, two parameters and a
    // byte telling whether a recorded action follows; texts carry their length in front.
    expected.i32(2);
    expected.i32(1);
    test::dbl(expected, 12.0);
    expected.i32(2).u8('G').u8('o');
    expected.i32(4);
    expected.i32(8);
    for (char c : std::string("http://x"))
        expected.u8(c);
    expected.i32(1).u8('1');
    expected.u8(0);
    expected.i32(2);
    test::dbl(expected, 30.5);
    // No name was passed for this mark: it takes the control name of its recorded action.
    expected.i32(2).u8('O').u8('K');
    expected.i32(0).i32(0).i32(0);
    expected.u8(1).i32(3).i32(4).i32(2).u8('O').u8('K').i32(43).i32(1);

    TKStream s;
    marks.saveToStream(s);
    EXPECT_EQ(s.bytes(), expected.data);

    TKTimelineMarks back;
    s.setPosition(0);
    ASSERT_TRUE(back.loadFromStream(s));
    EXPECT_EQ(s.remaining(), 0);
    ASSERT_EQ(back.getCount(), 2);
    EXPECT_EQ(back.getMark(0)->param1(), "http://x");
    EXPECT_EQ(back.getMark(0)->action(), TKTimelineMark::kGoToUrl);
    ASSERT_NE(back.getMark(1)->recordedAction(), nullptr);
    EXPECT_EQ(*back.getMark(1)->recordedAction(), rec);
    EXPECT_DOUBLE_EQ(back.getMark(1)->position(), 30.5);

    // Loading appends: twice without clearing doubles the marks.
    s.setPosition(0);
    ASSERT_TRUE(back.loadFromStream(s));
    // The second copies land on the same frames as the first, so loading does not apply addMark's
    // spacing rule.
    EXPECT_EQ(back.getCount(), 4);
}

TEST(TimelineMarks, ControlNamesAreCutTo255Bytes) {
    Bytes b;
    b.i32(1).i32(7);
    test::dbl(b, 3.0);
    // The control name is stored with length 300. The load must succeed and shorten it, not refuse
    // the record.
    b.i32(0).i32(1).i32(0).i32(0).u8(1).i32(0).i32(0).i32(300);
    for (int i = 0; i < 300; ++i)
        b.u8('a');
    b.i32(-1).i32(-1);
    TKStream s = b.stream(110);
    TKTimelineMarks marks;
    ASSERT_TRUE(marks.loadFromStream(s));
    EXPECT_EQ(marks.getMark(0)->recordedAction()->controlName.size(), 255u);
}

TEST(TimelineMarks, DamagedRecordsAppendNothing) {
    const std::vector<Bytes> damaged = {
        Bytes().i32(1000), // count beyond the bytes
        Bytes().i32(-1),   // negative count
        // name length beyond the end
        Bytes().i32(1).i32(1).i32(0).i32(0).i32(0x7FFFFFFF).i32(0).i32(0).i32(0).i32(0).i32(0),
        // ends inside the recorded action
        Bytes().i32(1).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).u8(1).i32(5),
    };
    for (const Bytes& b : damaged) {
        TKStream s = b.stream(110);
        TKTimelineMarks marks;
        // A mark present beforehand shows that a failed load neither clears the list nor leaves
        // part of the record in it.
        marks.addMark("kept", 5);
        const Status read = marks.loadFromStream(s);
        EXPECT_FALSE(read);
        EXPECT_FALSE(read.message().empty());
        EXPECT_EQ(marks.getCount(), 1);
    }
}

TEST(TimelineMarks, AssignCopiesThroughTheRecord) {
    TKTimelineMarks marks;
    marks.addRecordedMark(TKRecordedAction{1, 2, "Name", 3, 4}, 9);
    TKTimelineMarks copy;
    copy.addMark("gone", 50);
    // Assigning replaces the old content, so the mark at 50 disappears; assigning null empties the
    // list.
    copy.assign(&marks);
    ASSERT_EQ(copy.getCount(), 1);
    EXPECT_EQ(copy.getMark(0)->name(), "Name");
    EXPECT_TRUE(copy.getMark(0)->hasRecordedAction());
    copy.assign(nullptr);
    EXPECT_EQ(copy.getCount(), 0);
}

} // namespace
} // namespace sc
