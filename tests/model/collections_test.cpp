// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/layers_collection.h"
#include "model/slides_collection.h"
#include "slide_test_support.h"

#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TestOwner;
using test::TestShape;

// A scene list with `n` scenes numbered 1..n and counters of the callbacks.
struct SceneList {
    // The scenes are appended before the callbacks are set, so the log starts empty. The callbacks
    // capture this, so a SceneList must stay where it was built and not be copied or moved.
    explicit SceneList(int n) {
        for (int i = 0; i < n; ++i) {
            auto slide = std::make_unique<TKSlide>(owner);
            slide->setNumber(uint16_t(i + 1));
            list.append(std::move(slide));
        }
        // Both callbacks write down the index they see when called, so the log shows that the
        // first still meets the old index and the second already the new one.
        list.setOnBeforeChange(
            [this] { log.push_back("before " + std::to_string(list.currentIndex())); });
        list.setOnAfterChange(
            [this] { log.push_back("after " + std::to_string(list.currentIndex())); });
    }
    // The scenes in the list refer to the owner, so it is declared first and destroyed after them.
    TestOwner owner;
    TKSlidesCollection list;
    std::vector<std::string> log;
};

TEST(SlidesCollection, StartsEmptyWithoutCurrentScene) {
    SceneList s(0);
    EXPECT_EQ(s.list.count(), 0);
    EXPECT_EQ(s.list.currentIndex(), -1);
    EXPECT_EQ(s.list.getCurrent(), nullptr);
}

TEST(SlidesCollection, GetItemOutsideTheListIsNull) {
    SceneList s(2);
    EXPECT_EQ(s.list.getItem(-1), nullptr);
    EXPECT_EQ(s.list.getItem(2), nullptr);
    EXPECT_EQ(s.list.getItem(1)->number(), 2);
    // The current index is not checked against the count.
    s.list.setCurrentIndex(7);
    EXPECT_EQ(s.list.currentIndex(), 7);
    EXPECT_EQ(s.list.getCurrent(), nullptr);
}

TEST(SlidesCollection, SetCurrentIndexCallsBackAroundTheChangeOnly) {
    SceneList s(3);
    s.list.setCurrentIndex(1);
    EXPECT_EQ(s.log, (std::vector<std::string>{"before -1", "after 1"}));
    s.log.clear();
    // Setting the index it already has must stay silent, or the callbacks would run for a change
    // that did not happen.
    s.list.setCurrentIndex(1);
    EXPECT_TRUE(s.log.empty());
}

TEST(SlidesCollection, DeleteMovesTheCurrentIndexDown) {
    struct Case {
        int count;
        int current;
        int deleted;
        int currentAfter;
        std::vector<uint16_t> numbersAfter;
        std::vector<std::string> log;
    };
    // In the rows with a current scene, deleting at or before it lowers the index by one, so the
    // only scene gives -1 and current 2 with 0 deleted gives 1. Deleting behind it keeps the
    // index, yet both callbacks still run, as the third row shows.
    const Case cases[] = {
        {1, 0, 0, -1, {}, {"before 0", "after -1"}},
        {3, 2, 0, 1, {2, 3}, {"before 2", "after 1"}},
        {3, 0, 2, 0, {1, 2}, {"before 0", "after 0"}},
        {3, 1, 1, 0, {1, 3}, {"before 1", "after 0"}},
        // Without a current scene nothing is called.
        {3, -1, 1, -1, {1, 3}, {}},
    };
    for (const Case& c : cases) {
        SceneList s(c.count);
        s.list.setCurrentIndex(c.current);
        // Choosing the current scene has logged its own calls, which must not be mixed with those
        // of the deletion.
        s.log.clear();
        s.list.deleteAt(c.deleted);
        EXPECT_EQ(s.list.currentIndex(), c.currentAfter) << c.count << "/" << c.current;
        EXPECT_EQ(s.log, c.log) << c.count << "/" << c.current;
        std::vector<uint16_t> numbers;
        for (int i = 0; i < s.list.count(); ++i)
            numbers.push_back(s.list.getItem(i)->number());
        EXPECT_EQ(numbers, c.numbersAfter);
        EXPECT_TRUE(s.list.checkConsistency());
    }
}

TEST(SlidesCollection, DeleteOutsideTheListChangesNothing) {
    SceneList s(2);
    s.list.setCurrentIndex(1);
    s.log.clear();
    // An index past the end and a negative one are ignored, without a callback and without
    // touching the current index.
    s.list.deleteAt(5);
    s.list.deleteAt(-1);
    EXPECT_EQ(s.list.count(), 2);
    EXPECT_EQ(s.list.currentIndex(), 1);
    EXPECT_TRUE(s.log.empty());
}

TEST(SlidesCollection, ClearCallsNoCallbackAndLeavesNoCurrentScene) {
    SceneList s(3);
    s.list.setCurrentIndex(2);
    s.log.clear();
    // Unlike deleteAt, which calls back around the change, clear drops the scenes and resets the
    // index silently.
    s.list.clear();
    EXPECT_TRUE(s.log.empty());
    EXPECT_EQ(s.list.count(), 0);
    EXPECT_EQ(s.list.currentIndex(), -1);
}

TEST(SlidesCollection, FindsScenesByNumberAndMovesThem) {
    SceneList s(3);
    EXPECT_EQ(s.list.findByNumber(3), s.list.getItem(2));
    EXPECT_EQ(s.list.findByNumber(9), nullptr);
    EXPECT_EQ(s.list.maxNumber(), 3);
    TKSlide* first = s.list.getItem(0);
    // The target is the final position: scenes 1, 2, 3 become 2, 3, 1. The last valid target is
    // count - 1, so the move to 3 below is refused.
    ASSERT_TRUE(s.list.move(0, 2));
    EXPECT_EQ(s.list.indexOf(first), 2);
    EXPECT_FALSE(s.list.move(0, 3));
    // take hands the scene over instead of destroying it, so the pointer stays valid for as long
    // as the returned owner lives.
    std::unique_ptr<TKSlide> taken = s.list.take(2);
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(s.list.count(), 2);
}

TEST(SlidesCollection, ConsistencyCatchesATwiceUsedNumber) {
    SceneList s(2);
    // The second scene gets the number of the first. Setting a number does not check for
    // duplicates, so the consistency check has to find them.
    s.list.getItem(1)->setNumber(1);
    std::string why;
    EXPECT_FALSE(s.list.checkConsistency(&why));
    EXPECT_NE(why.find("used twice"), std::string::npos);
}

TEST(LayersCollection, OwnsItsObjectsInDrawingOrder) {
    TestOwner owner;
    TKSlide slide(owner);
    TKLayersCollection& layers = slide.layers();
    // construct also enters the new object into the slide's layers, at the end. The order of
    // creation is therefore the drawing order, and the layers own the objects.
    auto* a = TKBase::construct<TestShape>(slide);
    auto* b = TKBase::construct<TestShape>(slide);
    auto* c = TKBase::construct<TestShape>(slide);
    ASSERT_EQ(layers.count(), 3);
    EXPECT_EQ(layers.getItem(0), a);
    EXPECT_EQ(layers.getItem(2), c);
    EXPECT_EQ(layers.getItem(3), nullptr);
    EXPECT_EQ(layers.getItem(-1), nullptr);
    EXPECT_EQ(layers.layerAt(1), b);

    // The two outer objects change places and the middle one stays, giving c, b, a.
    layers.exchangeLayers(0, 2);
    EXPECT_EQ(layers.getItem(0), c);
    EXPECT_EQ(layers.getItem(2), a);

    layers.deleteAt(1);
    EXPECT_EQ(layers.count(), 2);
    // b was destroyed with its layer, so the pointer may serve only as an address to look for, not
    // be followed.
    EXPECT_EQ(layers.indexOf(b), -1);
    EXPECT_TRUE(slide.checkConsistency());

    layers.clear();
    EXPECT_EQ(layers.count(), 0);
}

TEST(LayersCollection, DeletingAnEventOwnerLeavesNoDanglingChild) {
    TestOwner owner;
    TKSlide slide(owner);
    auto* zone = slide.adoptObject(std::make_unique<test::TestInteractive>(slide, kKindClickZone));
    auto* child = TKBase::construct<TestShape>(slide);
    // The child now points back to the zone as its event owner, but both remain separate objects
    // in the layers.
    zone->addEventObject(child, 1);
    ASSERT_EQ(child->eventOwner(), zone);
    // Deleting the zone must clear that back pointer. The child lives on and would otherwise refer
    // to a destroyed object.
    slide.layers().deleteAt(slide.layers().indexOf(zone));
    EXPECT_EQ(child->eventOwner(), nullptr);
    std::string why;
    EXPECT_TRUE(test::isOk(slide.checkConsistency()));
}

} // namespace
} // namespace sc
