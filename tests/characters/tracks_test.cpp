// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_controller.h"
#include "common/typed_stream.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Tests the sample tracks of a character: values at a frame, cutting, moving, gaps, saving and
// splitting. An item covers its start to its end, both included, with one sample for each frame.
// The helper adds such an item and fills the first value of its samples with a ramp, so a value
// read later tells which frame it came from. It sorts the list before it returns the item.
template <int N>
TKCharacterSampleItem<N>* addItem(TKCharacterSampleList<N>& list, int32_t start, int32_t end,
                                  float firstValue = 1.0f) {
    auto* it = list.add();
    it->start = start;
    it->end = end;
    std::vector<typename TKCharacterSampleItem<N>::Sample> s(size_t(end - start + 1));
    for (size_t i = 0; i < s.size(); ++i)
        s[i][0] = firstValue + float(i);
    it->setSamples(s);
    list.sort();
    return it;
}

} // namespace

TEST(CharacterTracks, HeldValuesAfterAnItemUnlessItEndsAtRest) {
    TKCharacterHeadList list;
    auto* it = addItem(list, 10, 19);
    // This is a copy, so each change to it takes effect only through setSamples().
    auto s = it->samples();
    s.back() = {0, 0, 0, 0};
    it->setSamples(s);
    TKCharacterHead::Sample v;
    // Frame 25 lies after the item. Its last sample is all zero, which counts as rest, so nothing
    // is held.
    EXPECT_FALSE(list.getValuesAtFrame(25, v));
    s.back() = {10, 0, 0, 0};
    it->setSamples(s);
    ASSERT_TRUE(list.getValuesAtFrame(25, v));
    EXPECT_EQ(v[0], 10.0f);
    EXPECT_FALSE(list.getValuesAtFrame(5, v));
    ASSERT_TRUE(list.getValuesAtFrame(12, v));
    // The ramp starts with 1 at frame 10, so frame 12 has 3.
    EXPECT_EQ(v[0], 3.0f);
}

// The item runs from 10 to 40 with values 1 to 31. A cut keeps what lies on either side, but
// pieces of two or three frames are dropped: cutting from 12 would leave just 10 and 11. A tail
// keeps its own samples, so the one from frame 31 starts with 22.
TEST(CharacterTracks, CutTable) {
    struct Case {
        int32_t first, last;
        std::vector<std::pair<int32_t, int32_t>> left;
        float tailFirstValue;
    } cases[] = {
        {15, 30, {{10, 14}, {31, 40}}, 22.0f},
        {12, 30, {{31, 40}}, 22.0f},
        {5, 36, {{37, 40}}, 28.0f}, // a 4-frame tail stays
        {5, 37, {}, 0},             // a 3-frame tail goes
        {5, 45, {}, 0},
        {20, 50, {{10, 19}}, 0},
    };
    for (const Case& c : cases) {
        TKCharacterEyesList list;
        addItem(list, 10, 40);
        list.cutRange(c.first, c.last);
        ASSERT_EQ(list.count(), int(c.left.size())) << c.first << ".." << c.last;
        for (size_t i = 0; i < c.left.size(); ++i) {
            const auto* it = list.getItem(int(i));
            EXPECT_EQ(it->start, c.left[i].first);
            EXPECT_EQ(it->end, c.left[i].second);
            EXPECT_EQ(it->count(), it->end - it->start + 1);
            // A piece that starts after the cut is the tail; otherwise it is the head, which still
            // begins with the item's first sample.
            if (it->start > c.first)
                EXPECT_EQ(it->sample(0)[0], c.tailFirstValue);
            else
                EXPECT_EQ(it->sample(0)[0], 1.0f);
        }
    }
}

TEST(CharacterTracks, MovingSelectedNeighboursStopsAtFrameOneAsABlock) {
    TKCharacterEyesList list;
    addItem(list, 30, 39)->selected = true;
    addItem(list, 40, 49)->selected = true;
    addItem(list, 60, 69);
    // The first item can go back 29 frames, from 30 to 1, and the second moves by the same 29,
    // from 40 to 11.
    list.moveSelected(-100);
    EXPECT_EQ(list.getItem(0)->start, 1);
    EXPECT_EQ(list.getItem(1)->start, 11);
    // Going right, the block stops before the unselected item at 60. The second item ends at 59
    // and the first, ten frames earlier, at 49.
    list.moveSelected(100);
    EXPECT_EQ(list.getItem(1)->end, 59);
    EXPECT_EQ(list.getItem(0)->end, 49);
}

TEST(CharacterTracks, GapsAndInsertion) {
    TKCharacterEyesList list;
    addItem(list, 10, 19);
    addItem(list, 40, 49);
    int32_t before, after;
    EXPECT_TRUE(list.getGapsAround(30, before, after));
    // Both counts include frame 30 itself: 20 to 30 makes 11 and 30 to 39 makes 10.
    EXPECT_EQ(before, 11);
    EXPECT_EQ(after, 10);
    EXPECT_FALSE(list.getGapsAround(15, before, after));
    EXPECT_EQ(before, -1);
    // The frame is free, but no insert length has been set yet, so there is nothing to insert.
    EXPECT_FALSE(list.canInsertAt(25));
    list.insertLength = 10;
    EXPECT_TRUE(list.canInsertAt(25));
    // Ten frames are left from 30 on, exactly the insert length, and that is still refused. From
    // 25 on there are 15.
    EXPECT_FALSE(list.canInsertAt(30));
    EXPECT_FALSE(list.canInsertAt(15));
}

TEST(CharacterTracks, RecordRoundTripAndBoundedCounts) {
    TKCharacterHeadList list;
    auto* it = addItem(list, 3, 5, 1.25f);
    it->setSamples({{1.25f, -2.5f, 0.001f, 3}, {0, 0, 0, 0}, {7, 8, 9, 10}});
    TKStream s;
    list.saveToStream(s);
    // Four bytes hold the item count, twelve the start, end and sample count, and each of the
    // three samples takes four floats of 4 bytes.
    EXPECT_EQ(s.size(), 4 + 12 + 3 * 16);
    s.setPosition(0);
    TKCharacterHeadList back;
    ASSERT_TRUE(back.loadFromStream(s));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.getItem(0)->samples(), it->samples());

    // A sample count larger than the bytes left is refused before allocating.
    TKStream bad;
    bad.writeInteger(1);
    bad.writeInteger(1);
    bad.writeInteger(2);
    bad.writeInteger(0x7FFFFFFF);
    bad.setPosition(0);
    EXPECT_FALSE(back.loadFromStream(bad));
    // The list held an item from the load before; a failed load leaves it empty and not half
    // filled.
    EXPECT_EQ(back.count(), 0);
    TKStream many;
    // A million items are announced and no bytes follow, so the item count has to be checked too.
    many.writeInteger(1000000);
    many.setPosition(0);
    EXPECT_FALSE(back.loadFromStream(many));
}

TEST(CharacterTracks, MoveItemsFromFrameRenumbers) {
    TKCharacterEyesList list, other;
    addItem(list, 10, 19);
    addItem(list, 50, 59);
    list.moveItemsFromFrame(40, other);
    ASSERT_EQ(list.count(), 1);
    ASSERT_EQ(other.count(), 1);
    // The split frame 40 becomes frame 1, so 50 becomes 50 - 40 + 1 = 11. The item that ends
    // before it stays behind.
    EXPECT_EQ(other.getItem(0)->start, 11);
    EXPECT_EQ(other.getItem(0)->end, 20);
    EXPECT_EQ(other.getItem(0)->count(), 10);
}
