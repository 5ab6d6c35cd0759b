// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/transform_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace sc;

namespace {

// Checks a list of timed view changes: adding and inserting points, working out the view at a
// frame, streaming, and editing ranges. FakeScene stands in for the scene that the list asks for
// its rectangle, base values and playing state, and tests write its fields directly to steer the
// result. A point's time is the end of its move, which starts its duration earlier; after that the
// point's values hold until the next move. Some operations also write back to the scene's base
// values, so tests check scene.base as well as the points.
class FakeScene : public TKTransformationScene {
public:
    PixelRect transformationSceneRect() const override { return rect; }
    TKViewTransform baseTransform() const override { return base; }
    void setBaseTransform(const TKViewTransform& b) override { base = b; }
    bool isPlayingOrBuilding() const override { return playing; }

    PixelRect rect{0, 0, 640, 480};
    TKViewTransform base;
    bool playing = false;
};

TKViewTransform view(float rotationZ, float scale, int32_t alpha, float offsetX,
                     PixelRect r = {0, 0, 640, 480}) {
    // Values not passed here keep their defaults. The tests compare whole transforms, so an
    // unexpected change in rotationX or offsetY, for example, fails them too.
    TKViewTransform v;
    v.rotationZ = rotationZ;
    v.scale = scale;
    v.alpha = alpha;
    v.offsetX = offsetX;
    v.viewRect = r;
    return v;
}

std::vector<int> framesOf(const TKTransformationPoints& list) {
    std::vector<int> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.getItem(i)->getFrame());
    return out;
}

TKStream streamOf(const std::vector<uint8_t>& bytes, int version) {
    TKStream s;
    s.setBytes(bytes);
    // The version is given as one number and split at the last digit: 79 becomes 7 and 9, 110
    // becomes 11 and 0.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    return s;
}

} // namespace

TEST(TransformPoints, AddRefusesTimesInsideAMoveAndKeepsFrameOrder) {
    FakeScene scene;
    TKTransformationPoints list(&scene);
    EXPECT_EQ(list.add(20.0, 10, view(0, 1, 255, 0)), 0);
    // The first point's move runs from frame 10 to 20, so 15 and also its start, 10, are refused.
    // The call then returns 0, the index of the existing point, and the count below shows that
    // nothing was inserted.
    EXPECT_EQ(list.add(15.0, 3, view(0, 1, 255, 0)), 0);
    EXPECT_EQ(list.add(10.0, 3, view(0, 1, 255, 0)), 0);
    // 20.9 lies after the move's end and is accepted, although both points then report frame 20.
    EXPECT_EQ(list.add(20.9, 3, view(0, 1, 255, 0)), 1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.add(50.0, 5, view(0, 1, 255, 0)), 2);
    // Here 0 does mean an insertion: frame 5 sorts ahead of the others.
    EXPECT_EQ(list.add(5.0, 2, view(0, 1, 255, 0)), 0);
    EXPECT_EQ(framesOf(list), (std::vector<int>{5, 20, 20, 50}));
    EXPECT_EQ(list.getItem(0)->list(), &list);
    EXPECT_EQ(list.getItem(9), nullptr);
}

TEST(TransformPoints, InsertAtTakesTheValuesInForce) {
    FakeScene scene;
    scene.base = view(10, 0.5f, 200, 7, {1, 2, 3, 4});
    TKTransformationPoints list(&scene);
    // First point: duration min(5 - 1, 10), the scene's base values.
    int i = list.insertAt(5);
    EXPECT_EQ(list.getItem(i)->moveDuration(), 4);
    // The base's own view rectangle is taken over here, while getTransformAt without points puts
    // the scene rectangle in its place.
    EXPECT_EQ(list.getItem(i)->values(), scene.base);
    EXPECT_FALSE(list.getItem(i)->turnZ());

    TKTransformationPoints other(&scene);
    other.add(97.0, 0, view(45, 2, 100, 3, {10, 20, 30, 40}));
    i = other.insertAt(100);
    // The previous point is 3 frames away, less than the limit of 10, so the move starts right at
    // that point. The values come from it and not from the scene.
    EXPECT_EQ(other.getItem(i)->moveDuration(), 3);
    EXPECT_EQ(other.getItem(i)->values(), view(45, 2, 100, 3, {10, 20, 30, 40}));
    // Far enough from the previous point the move lasts 10 frames.
    i = other.insertAt(200);
    EXPECT_EQ(other.getItem(i)->moveDuration(), 10);
}

TEST(TransformPoints, TransformMovesTowardsTheNextPoint) {
    FakeScene scene;
    // The odd rectangle would show up in the results if the base's rectangle were used instead of
    // the scene's.
    scene.base = view(0, 1, 255, 0, {9, 9, 9, 9});
    TKTransformationPoints list(&scene);
    // No points: the base values over the whole scene.
    EXPECT_EQ(list.getTransformAt(7), view(0, 1, 255, 0));

    // The move runs from frame 10 to 20. The target rectangle is the scene's shifted by 60 and 80,
    // so both corners travel the same way.
    list.add(20.0, 10, view(90, 2, 55, 100, {60, 80, 700, 560}));
    list.getItem(0)->setTurns(false, false, true);
    EXPECT_EQ(list.getTransformAt(10), view(0, 1, 255, 0));
    EXPECT_EQ(list.getTransformAt(20), view(90, 2, 55, 100, {60, 80, 700, 560}));
    EXPECT_EQ(list.getTransformAt(500), view(90, 2, 55, 100, {60, 80, 700, 560}));

    // Nine tenths of the way, these values change linearly: 90 * 0.9 = 81, 1 + 0.9 = 1.9, and
    // opacity 255 - 200 * 0.9 = 75.
    TKViewTransform t = list.getTransformAt(19);
    EXPECT_FLOAT_EQ(t.rotationZ, 81);
    EXPECT_FLOAT_EQ(t.scale, 1.9f);
    EXPECT_FLOAT_EQ(t.offsetX, 90);
    EXPECT_EQ(t.alpha, 75);

    // Corners decelerate: three quarters of the way at half the time.
    t = list.getTransformAt(15);
    EXPECT_EQ(t.viewRect, PixelRect({45, 60, 685, 540}));
    EXPECT_FLOAT_EQ(t.rotationZ, 45);
    // The extra turn shows only while the scene plays.
    scene.playing = true;
    // The extra turn makes the target 90 - 360 = -270, half of which is -135.
    EXPECT_FLOAT_EQ(list.getTransformAt(15).rotationZ, -135);
    // With the base offset at 200 the view now moves from 200 down to 100, and the extra turn
    // changes direction: 90 + 360 = 450, half of which is 225.
    scene.base.offsetX = 200;
    EXPECT_FLOAT_EQ(list.getTransformAt(15).rotationZ, 225);
}

TEST(TransformPoints, CornersMoveLinearlyOrDecelerating) {
    const struct {
        // Time since the start of a move that lasts from 10 to 20.
        double t;
        bool decelerate;
        int32_t x, y;
    } cases[] = {{0, true, 0, 0},
                 {5, true, 45, 60},
                 {10, true, 60, 80},
                 {5, false, 30, 40},
                 {2.5, false, 15, 20}};
    for (const auto& k : cases) {
        // Starting from -1, a corner that is not written cannot pass for the expected 0.
        int32_t x = -1, y = -1;
        TKTransformationPoints::interpolateCorner(0, 0, 60, 80, 10, 20, 10 + k.t, k.decelerate, x,
                                                  y);
        EXPECT_EQ(x, k.x) << k.t;
        EXPECT_EQ(y, k.y) << k.t;
    }
    int32_t x, y;
    // Start and end corner coincide, so there is no distance to cover and the corner stays where
    // it is.
    TKTransformationPoints::interpolateCorner(5, 6, 5, 6, 0, 10, 5, true, x, y);
    EXPECT_EQ(x, 5);
    // A move without duration yields the start corner, 6, and not the end corner, 60.
    TKTransformationPoints::interpolateCorner(5, 6, 50, 60, 10, 10, 10, true, x, y);
    EXPECT_EQ(y, 6);
}

TEST(TransformPoints, StreamRoundTripsInTheNewestLayout) {
    FakeScene scene;
    TKTransformationPoints list(&scene);
    TKViewTransform v = view(-30.5f, 1.25f, 128, -12.5f, {1, 2, 3, 4});
    v.rotationX = 1.5f;
    v.rotationY = 2.5f;
    v.offsetY = 8;
    list.add(12.5, 6, v, true, false, true);

    TKStream expected;
    expected.writeInteger(1);
    expected.writeDouble(12.5);
    for (int32_t r : {1, 2, 3, 4})
        expected.writeInteger(r);
    // Rotations are stored as whole thousandths, so -30.5 becomes -30500. The values in this test
    // fit that step exactly, which lets the reloaded transform compare equal.
    for (int32_t r : {1500, 2500, -30500})
        expected.writeInteger(r);
    for (uint8_t b : {1, 0, 1})
        expected.writeByte(b);
    // Scale and both offsets are in thousandths as well, while opacity and duration are stored as
    // they are.
    for (int32_t r : {1250, -12500, 8000, 128, 6})
        expected.writeInteger(r);

    TKStream s;
    list.saveToStream(s);
    EXPECT_EQ(s.bytes(), expected.bytes());

    s.setPosition(0);
    TKTransformationPoints back(&scene);
    ASSERT_TRUE(back.loadFromStream(s));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.getItem(0)->values(), v);
    EXPECT_TRUE(back.getItem(0)->turnX());
    EXPECT_FALSE(back.getItem(0)->turnY());
    EXPECT_EQ(back.getItem(0)->moveDuration(), 6);

    TKTransformationPoints copy(&scene);
    copy.assign(&list);
    EXPECT_EQ(copy.getItem(0)->values(), v);
    copy.assign(nullptr);
    EXPECT_EQ(copy.count(), 0);
}

TEST(TransformPoints, OldStreamsHaveALeadingByteAndFewerValues) {
    FakeScene scene;
    // Rotation 33 and offset 44 are set so that a loader copying the whole base would be noticed:
    // both must come back as 0.
    scene.base = view(33, 0.75f, 190, 44);
    TKStream fixture;
    fixture.writeByte(9); // ignored
    fixture.writeInteger(2);
    for (double t : {10.0, 30.0}) {
        fixture.writeDouble(t);
        for (int32_t r : {5, 6, 7, 8})
            fixture.writeInteger(r);
        fixture.writeInteger(4);
    }
    TKStream s = streamOf(fixture.bytes(), 79);
    TKTransformationPoints list(&scene);
    ASSERT_TRUE(list.loadFromStream(s));
    EXPECT_EQ(s.remaining(), 0);
    ASSERT_EQ(list.count(), 2);
    const TKTransformationPoint* p = list.getItem(1);
    EXPECT_EQ(p->getFrame(), 30);
    EXPECT_EQ(p->moveDuration(), 4);
    // Rotations and offsets 0, the scene's base scale and opacity.
    EXPECT_EQ(p->values(), view(0, 0.75f, 190, 0, {5, 6, 7, 8}));
}

TEST(TransformPoints, DamagedStreamsAreRefusedAndChangeNothing) {
    FakeScene scene;
    TKTransformationPoints source(&scene);
    source.add(10.0, 2, view(0, 1, 255, 0));
    source.add(20.0, 2, view(0, 1, 255, 0));
    TKStream good;
    source.saveToStream(good);

    std::vector<std::vector<uint8_t>> damaged;
    // Two points are stored, so a count of 3 promises one more than the bytes hold.
    for (int32_t count : {-1, 3, 0x7FFFFFFF}) {
        std::vector<uint8_t> b = good.bytes();
        for (int i = 0; i < 4; ++i)
            b[size_t(i)] = uint8_t(uint32_t(count) >> (8 * i));
        damaged.push_back(b);
    }
    std::vector<uint8_t> nan = good.bytes();
    const double q = std::numeric_limits<double>::quiet_NaN();
    // The first point's time follows the four count bytes, so this puts a NaN in its place.
    std::memcpy(nan.data() + 4, &q, 8);
    damaged.push_back(nan);
    // Every proper prefix of the record, from no bytes up to all but the last one.
    for (size_t n = 0; n < good.bytes().size(); ++n)
        damaged.emplace_back(good.bytes().begin(), good.bytes().begin() + ptrdiff_t(n));

    // The index in a failure message names the case: 0 to 2 are the counts, 3 is the NaN, and from
    // 4 on the record is cut to i - 4 bytes.
    for (size_t i = 0; i < damaged.size(); ++i) {
        TKTransformationPoints list(&scene);
        list.add(99.0, 0, view(0, 1, 255, 0));
        TKStream s = streamOf(damaged[i], 110);
        const Status read = list.loadFromStream(s);
        EXPECT_FALSE(read) << i;
        EXPECT_FALSE(read.message().empty());
        EXPECT_EQ(framesOf(list), std::vector<int>{99}) << i;
    }
}

TEST(TransformPoints, RangeDeletionAppendingAndSplitting) {
    FakeScene scene;
    TKTransformationPoints list(&scene);
    for (double t : {5.0, 10.0, 15.0, 20.0, 30.0})
        list.add(t, 0, view(0, 1, 255, 0));
    // Removes 10, 15 and 20, both ends included, and moves 30 back by the 11 removed frames to 19.
    list.deleteFrameRange(10, 20, true);
    EXPECT_EQ(framesOf(list), (std::vector<int>{5, 19}));

    TKTransformationPoints other(&scene);
    other.add(5.0, 0, view(0, 1, 255, 0));
    other.add(10.0, 0, view(0, 1, 255, 0));
    list.appendFrom(100, other);
    EXPECT_EQ(framesOf(list), (std::vector<int>{5, 19, 105, 110}));
    EXPECT_EQ(other.count(), 0);

    // Split at 35: later points move to the other scene, which takes the
    // values in force at 35 as its base (but keeps its view rectangle).
    FakeScene otherScene;
    otherScene.base.viewRect = {1, 1, 2, 2};
    TKTransformationPoints a(&scene), b(&otherScene);
    a.add(10.0, 5, view(0, 1, 255, 0));
    a.add(30.0, 10, view(20, 3, 99, 6, {7, 7, 7, 7}));
    // This move starts at 20, ahead of the split. Splitting at 35 leaves 50 - 35 = 15 for both its
    // time and its duration in the other list.
    a.add(50.0, 30, view(0, 1, 255, 0));
    a.splitAtFrame(35, b);
    EXPECT_EQ(framesOf(a), (std::vector<int>{10, 30}));
    EXPECT_EQ(framesOf(b), std::vector<int>{15});
    EXPECT_EQ(b.getItem(0)->moveDuration(), 15);
    // The new base holds the plain values of the point at 30, not a mix with the next point,
    // although the move to 50 is already under way at 35.
    EXPECT_EQ(otherScene.base, view(20, 3, 99, 6, {1, 1, 2, 2}));
}

TEST(TransformPoints, LimitDurationsNeverGoesBelowZero) {
    TKTransformationPoints list;
    for (double t : {5.0, 20.0, 22.0, 22.5})
        list.add(t, 0, view(0, 1, 255, 0));
    ASSERT_EQ(list.count(), 4);
    list.limitDurations(8);
    std::vector<int32_t> durations;
    for (int i = 0; i < list.count(); ++i)
        durations.push_back(list.getItem(i)->moveDuration());
    // The limit is the gap to the previous point less one frame, at most 8: 20 follows 5 and gets
    // 8, 22 follows 20 and gets 1. 22.5 follows 22 too closely for any move, so it gets 0 and not
    // a negative value.
    EXPECT_EQ(durations, (std::vector<int32_t>{4, 8, 1, 0}));
}

TEST(TransformPoints, ApplyValueToOthersCopiesTheSelectedValue) {
    FakeScene scene;
    TKTransformationPoints list(&scene);
    list.add(10.0, 0, view(1, 1, 10, 1, {1, 1, 1, 1}));
    list.add(20.0, 0, view(2, 3, 20, 2, {2, 2, 2, 2}));
    list.add(30.0, 0, view(3, 1, 30, 3, {3, 3, 3, 3}));
    // Nothing is selected yet, so there is no value to copy and the points stay as they are.
    list.applyValueToOthers(kTransformValueScale, false);
    EXPECT_EQ(list.getItem(0)->scale(), 1);

    list.setSelected(1);
    list.applyValueToOthers(kTransformValueScale, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.getItem(i)->scale(), 3);
    // With the flag false, the scale reaches earlier and later points and also the scene's base.
    EXPECT_EQ(scene.base.scale, 3);

    // With the flag true only points after the selected one change: the first keeps 1, the third
    // takes 2, and the base is left alone.
    list.applyValueToOthers(kTransformValueRotationZ, true);
    EXPECT_EQ(list.getItem(0)->rotationZ(), 1);
    EXPECT_EQ(list.getItem(2)->rotationZ(), 2);
    EXPECT_EQ(scene.base.rotationZ, 0);

    list.applyValueToOthers(kTransformValueViewRect, false);
    EXPECT_EQ(list.getItem(0)->viewRect(), PixelRect({2, 2, 2, 2}));
    // The view rectangle and, below, the offsets go to the other points but not to the base,
    // unlike the scale.
    EXPECT_EQ(scene.base.viewRect, PixelRect());

    list.applyValueToOthers(kTransformValueOffsets, false);
    EXPECT_EQ(list.getItem(2)->offsetX(), 2);
    EXPECT_EQ(scene.base.offsetX, 0);
}
