// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_animation.h"
#include "characters/pose_math.h"
#include "clip_fixture.h"
#include "common/typed_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace sc;
using sc::test::FakeHost;
using sc::test::shownFrame;
using sc::test::TempDir;
using sc::test::writeNumberedClip;

namespace {

// Checks how a character's animation items turn clips into bone poses, lengths, travel and stored
// bytes. The fixture writes clips whose frames carry their own number, so the posed bones tell
// which clip frame was shown. A test adds items to the list, fills in their fields, calls
// prepare() to take lengths and loops from the clips, and places the items by hand or with
// applyNaturalLength(). Poses then come from the whole list for a scene frame, or from one item
// for an offset counted from its start.
constexpr int kBones = 84;

// The members are built in their declared order: the folder comes before the host on its path, and
// the host before the list. Calls within a test share the bones, so a pose stays there until it is
// overwritten.
class Animations : public ::testing::Test {
protected:
    Animations() : host(dir.path()), list(host), bones(kBones, TMatrix4::identity()) {
        writeNumberedClip(dir.path(), "States\\A\\A", kBones, 50);
    }
    void clip(const std::string& path, int frames, const std::function<float(int)>& travel = {}) {
        writeNumberedClip(dir.path(), path, kBones, frames, travel);
    }
    int frameAt(int32_t f) {
        TKAnimationFrame out;
        list.evaluateFrame(f, bones.data(), out);
        return shownFrame(bones.data());
    }

    TempDir dir;
    FakeHost host;
    TKCharacterAnimationList list;
    std::vector<TMatrix4> bones;
};

} // namespace

// With equal facings prepare() falls back to the 50-frame standing clip although a turn clip
// exists. After endFacing changes, prepare() has to run again to pick up the 30-frame turn.
TEST_F(Animations, TransitionBetweenEqualFacingsIsIneffectiveAndStands) {
    clip("Transitions\\A-L45", 30);
    auto* t = list.addTransition();
    t->prepare();
    EXPECT_EQ(t->effective, 0);
    EXPECT_EQ(t->clipPath(), "States\\A\\A");
    EXPECT_EQ(t->naturalLength, 50);
    t->endFacing = 1;
    t->prepare();
    EXPECT_EQ(t->effective, 1);
    EXPECT_EQ(t->naturalLength, 30);
}

TEST_F(Animations, WalkOutClipFollowsTheFootThatEndsIt) {
    const std::string base = "Locomotion\\generic\\left\\";
    // A clip covers its last travel value minus its first, so offsets cancel out: in 9, generic 29
    // - 10 = 19, out 7 or 5. Half the generic clip is 10 frames and covers 10. A walk of 2 steps
    // is thus 10 + 10 + 6 = 26 frames long and travels 9 + 10 + 5 = 24.
    clip(base + "In\\in-A", 10, [](int k) { return float(k); });
    clip(base + "generic", 20, [](int k) { return 10.0f + float(k); });
    clip(base + "Out\\out-A-1", 8, [](int k) { return float(k - 7); });
    clip(base + "Out\\out-A-2", 6, [](int k) { return float(k - 5); });
    struct Case {
        int32_t steps;
        const char* out;
        int32_t length;
        float distance;
    } cases[] = {
        {3, "Out\\out-A-1", 20 + 10 + 8, 9 + 19 + 7}, // n = 2: one full cycle
        {2, "Out\\out-A-2", 10 + 10 + 6, 9 + 10 + 5}, // n = 1: half a cycle
        {1, "Out\\out-A-1", 10 + 8, 9 + 7},           // in and out only
    };
    for (const Case& c : cases) {
        auto* w = list.addLocomotion();
        w->steps = c.steps;
        w->prepare();
        EXPECT_EQ(w->outPath(), base + c.out) << c.steps;
        EXPECT_EQ(w->naturalLength, c.length) << c.steps;
        EXPECT_FLOAT_EQ(w->distance, c.distance) << c.steps;
        w->applyNaturalLength();
        // Travel grows to the whole distance on the last frame.
        float last = -1.0f;
        for (int32_t i = 0; i < w->naturalLength; ++i) {
            const float t = w->travelAt(i);
            EXPECT_GE(t, last) << c.steps << " frame " << i;
            last = t;
        }
        EXPECT_FLOAT_EQ(last, c.distance) << c.steps;
    }
}

TEST_F(Animations, WalkWithMissingClipsHasNoLengthAndPosesNothing) {
    auto* w = list.addLocomotion();
    w->steps = 4;
    w->prepare();
    w->applyNaturalLength();
    EXPECT_EQ(w->naturalLength, 0);
    EXPECT_EQ(w->distance, 0.0f);
    // Set to 1 so that the 0 below must come from computeFrame().
    float t = 1.0f;
    w->computeFrame(3, bones.data(), t);
    EXPECT_EQ(t, 0.0f);
}

TEST_F(Animations, ActionLoopsInsideItsGuideRange) {
    clip("States\\A\\Actions\\Intro\\Wave", 40);
    std::ofstream(dir / "States/guide.txt") << "wave,10-30\n";
    auto* a = list.addAction();
    a->clipName = "Actions\\Intro\\Wave";
    a->prepare();
    EXPECT_EQ(a->getCaption(), "wave");
    EXPECT_EQ(a->loopStart, 10);
    a->start = 1;
    a->end = 100;
    std::vector<int> shown;
    for (int32_t i = 0; i < 100; ++i) {
        float t;
        a->computeFrame(i, bones.data(), t);
        shown.push_back(shownFrame(bones.data()));
    }
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(shown[size_t(i)], i);
    EXPECT_EQ(shown[11], 11);
    EXPECT_EQ(shown[30], 10); // back to the loop start
    // The item's 100 frames are clip frames 0 to 9, four passes of the 20-frame loop, then the
    // clip's tail 30 to 39. Offset 89 ends the last pass: 10 + 79 % 20 = 29.
    EXPECT_EQ(shown[89], 29);
    for (int i = 90; i < 100; ++i)
        EXPECT_EQ(shown[size_t(i)], i - 60);
}

TEST_F(Animations, PoseWithoutGuidePlaysToItsMiddleAndHoldsIt) {
    clip("States\\A\\Pose\\Stand\\Arms", 41);
    auto* p = list.addPose();
    p->clipName = "Pose\\Stand\\Arms";
    p->prepare();
    EXPECT_EQ(p->loopStart, 19);
    EXPECT_EQ(p->loopEnd, 20);
    p->start = 1;
    p->applyNaturalLength();
    // Clip frames 0 to 18 fill the item's 19 frames. The middle frame 19 first shows after the
    // item's end and is held there, as nothing follows.
    EXPECT_EQ(p->end, 19);
    EXPECT_EQ(frameAt(1), 0);
    EXPECT_EQ(frameAt(19), 18);
    EXPECT_EQ(frameAt(20), 19);
    EXPECT_EQ(frameAt(200), 19);
}

TEST_F(Animations, PointKeysBlendUpperAndLowerClips) {
    // Right Upper's bone 5 sits at x = 0, Right Lower's at x = 10.
    for (auto [name, x] : {std::pair{"Right Upper", 0.0f},
                           {"Right Lower", 10.0f},
                           {"Left Upper", 20.0f},
                           {"Left Lower", 30.0f}})
        sc::test::writeClip(dir.path(), std::string("States\\A\\Point\\Point ") + name, kBones, 35,
                            [x = x](int b, int) {
                                TMatrix4 m = TMatrix4::identity();
                                if (b == 5)
                                    m.m[3][0] = x;
                                return m;
                            });
    auto* p = list.addPoint();
    p->prepare();
    struct Case {
        int32_t angle, raise;
        float x;
    } cases[] = {{95, 12, 5.0f},  {30, 12, 0.0f},   {160, 12, 10.0f}, {210, 12, 30.0f},
                 {340, 3, 20.0f}, {180, 12, -1.0f}, {95, 0, 0.0f}};
    for (const Case& c : cases) {
        // No clip holds -1, so a bone that applyKey() leaves alone can be told from a posed one,
        // as at angle 180. Angle 95 mixes the two right clips evenly: (0 + 10) / 2 = 5.
        bones[5].m[3][0] = -1.0f;
        p->applyKey(c.angle, c.raise, bones.data());
        EXPECT_NEAR(bones[5].m[3][0], c.x, 1e-5f) << c.angle << "/" << c.raise;
    }
}

TEST_F(Animations, BlendLengthIsAQuarterOfTheItemUpToTwenty) {
    clip("States\\A\\Pose\\P", 200);
    clip("States\\A\\Actions\\Long", 100);
    clip("States\\A\\Actions\\Short", 40);
    // A quarter of 100 frames would be 25 and is held to 20; a quarter of 40 is 10.
    for (auto [name, blend] : {std::pair{"Actions\\Long", 20}, {"Actions\\Short", 10}}) {
        list.clear();
        auto* p = list.addPose();
        p->clipName = "Pose\\P";
        p->prepare();
        p->start = 1;
        p->applyNaturalLength();
        auto* a = list.addAction();
        a->clipName = name;
        a->prepare();
        a->start = 200;
        a->applyNaturalLength();
        // The pose's tail fades while the action takes over: the shown frame
        // leaves the action's own frame until the blend is done.
        EXPECT_NE(frameAt(200 + blend - 1), blend - 1) << name;
        EXPECT_EQ(frameAt(200 + blend), blend) << name;
        EXPECT_EQ(frameAt(200 + blend + 1), blend + 1) << name;
    }
}

TEST_F(Animations, OneFrameItemsAndEmptyIdleClipsAreSafe) {
    clip("States\\A\\Actions\\Nod", 30);
    auto* a = list.addAction();
    a->clipName = "Actions\\Nod";
    a->prepare();
    a->start = a->end = 5;
    EXPECT_EQ(frameAt(5), 0);
    std::filesystem::remove(dir / "States/A/A.sc3da");
    TKCharacterAnimationList other(host);
    FakeHost bare(dir / "empty");
    TKCharacterAnimationList none(bare);
    TKAnimationFrame out;
    // shownFrame() reads this value back, so 77 afterwards means that a list whose host has no
    // clips left the bones alone.
    bones[0].m[3][0] = 77.0f;
    none.evaluateFrame(10, bones.data(), out);
    EXPECT_EQ(shownFrame(bones.data()), 77);
}

TEST_F(Animations, ResizingKeepsTheShortestLength) {
    auto* a = list.addAction();
    a->start = 20;
    a->end = 31;
    // The second argument is a distance, not a frame: 20 + 5 would leave 25..31, which is 7
    // frames, so the start stops at 22 to keep 10.
    list.resizeItemStart(0, 5);
    EXPECT_EQ(a->length(), 10);
    list.resizeItemStart(0, -100);
    EXPECT_EQ(a->start, 1);
    list.resizeItemEnd(0, -100);
    EXPECT_EQ(a->end, 10);
}

TEST_F(Animations, StoredListRoundTripsAndStopsAtAnUnknownKind) {
    clip("States\\A\\Actions\\Nod", 30);
    auto* a = list.addAction();
    a->clipName = "Actions\\Nod";
    a->start = 1;
    a->end = 30;
    auto* w = list.addLocomotion();
    w->style = "forward";
    w->steps = -3;
    w->endFacing = 2;
    w->start = 40;
    w->end = 90;
    auto* p = list.addPoint();
    p->setKeys({{90, 4}, {0, 0}});
    p->start = 100;
    p->end = 101;
    list.addReturnToIdle()->start = 102;
    TKStream s;
    list.saveToStream(s);
    s.setPosition(0);
    TKCharacterAnimationList back(host);
    ASSERT_TRUE(back.loadFromStream(s));
    ASSERT_EQ(back.count(), 4);
    TKStream again;
    back.saveToStream(again);
    EXPECT_EQ(again.bytes(), s.bytes());
    EXPECT_EQ(back.getItem(0)->naturalLength, 30);
    EXPECT_EQ(back.getFacingAtFrame(95), 2);

    // Kind 9 in place of the walk: the list keeps the action and is damaged.
    std::vector<uint8_t> bytes = s.bytes();
    TKStream first;
    a->saveToStream(first);
    // The list stores a 4-byte count, then a kind byte ahead of an item's own record. Skipping the
    // count and the whole first item lands on the kind of the second.
    const size_t walkKind = 4 + 1 + size_t(first.size());
    ASSERT_EQ(bytes[walkKind], kAnimLocomotion);
    bytes[walkKind] = 9;
    TKStream bad;
    bad.setBytes(bytes);
    EXPECT_FALSE(back.loadFromStream(bad));
    EXPECT_TRUE(back.damaged());
    // The four items of the earlier load are gone too; what was read ahead of the unknown kind
    // stays.
    EXPECT_EQ(back.count(), 1);
}

TEST_F(Animations, ReturnToIdleFollowsARaisedPoint) {
    auto* p = list.addPoint();
    p->setKeys({{0, 0}, {90, 12}, {90, 14}});
    p->start = 10;
    p->end = 12;
    auto* r = list.addReturnToIdle();
    r->start = 13;
    r->applyNaturalLength();
    // The return takes its values from the point before it, so this runs after the point's keys
    // and range are set. Its 14 frames match the raise of the last key, not the 12 before it.
    list.updateReturnToIdleItems();
    EXPECT_EQ(r->effective, 1);
    EXPECT_EQ(r->naturalLength, 14);
    EXPECT_EQ(p->getBlendKind(*r), 0);
}
