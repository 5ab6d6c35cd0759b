// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_controller_frame.h"
#include "characters/ui/character_direct_clips.h"
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_direct_point.h"
#include "characters_ui_support.h"

#include <QToolButton>
#include <cmath>

using namespace sc;

// Checks how pointing with an arm goes from a pad position to keys on the animation track and back
// to idle. The plain tests take the geometry alone: limiting the handle, then converting between
// positions and keys. The fixture tests use the character's track: a pad drag under a set clock
// gives keys, Add makes them an item at the playhead, and the raise still held later decides how
// long the return takes.
TEST(PointMath, TheArmStaysWithinSixtyDegreesOfTheHorizontal) {
    // At 60 degrees the handle keeps its distance; at 75 half of it; at 90
    // it goes to the centre.
    const double d = 100;
    // Rounds to (50, -87), about 100.3 from the centre, hence the tolerance on the distance.
    const TPadPoint at60{int32_t(std::lround(d * 0.5)),
                         int32_t(std::lround(-d * std::sqrt(3) / 2))};
    const TPadPoint kept = clampPointing(at60, kPadRadius);
    EXPECT_NEAR(std::hypot(kept.x, kept.y), d, 1.5);
    const double a75 = 75 * M_PI / 180;
    const TPadPoint at75{int32_t(std::lround(d * std::cos(a75))),
                         int32_t(std::lround(d * std::sin(a75)))};
    // 75 degrees is halfway from 60 to 90, so the distance of 100 is halved while the direction is
    // pulled back to 60.
    const TPadPoint half = clampPointing(at75, kPadRadius);
    EXPECT_NEAR(std::hypot(half.x, half.y), d / 2, 1.5);
    EXPECT_NEAR(std::atan2(half.y, half.x) * 180 / M_PI, 60, 1.0);
    EXPECT_EQ(clampPointing({0, -100}, kPadRadius), (TPadPoint{0, 0}));
    // Outside the circle, below 60 degrees: onto the rim.
    const TPadPoint rim = clampPointing({-300, 0}, kPadRadius);
    EXPECT_EQ(rim, (TPadPoint{-120, 0}));
}

TEST(PointMath, PadPositionsAndKeys) {
    struct Case {
        TPadPoint pad;
        TPointKey key;
    };
    // A key is an angle and a raise. The raise grows from 0 at 20 px to 34 at the rim, 120 px: 70
    // px gives 34 * 50 / 100 = 17.
    const Case cases[] = {
        {{0, 0}, {0, 0}},       {{20, 0}, {0, 0}},     {{120, 0}, {90, 34}},
        {{-120, 0}, {270, 34}}, {{0, 120}, {180, 34}}, {{70, 0}, {90, 17}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(padToKey(k.pad, kPadRadius), k.key) << k.pad.x << "," << k.pad.y;
        // Raise 0 can't be mapped back: (0, 0) and (20, 0) share one key.
        if (k.key.raise > 0) {
            EXPECT_EQ(keyToPad(k.key, kPadRadius), k.pad) << k.pad.x << "," << k.pad.y;
        }
    }
    // An angle beyond the full circle gives the centre; it isn't wrapped to 40.
    EXPECT_EQ(keyToPad({400, 10}, kPadRadius), (TPadPoint{0, 0}));
}

namespace {

class PointTab : public test::DirectedScene {
protected:
    // Runs before the character is bound. The cast is unchecked, so the Point tab must be of this
    // class.
    void setUpPanel() override {
        point = static_cast<TCharacterDirectPointFrame*>(panel->tab(TCharacterDirectFrame::Point));
    }
    TCharacterDirectPointFrame* point = nullptr;
};

} // namespace

TEST_F(PointTab, APointingIsRecordedAsKeysAndIdleLowersTheArm) {
    point->setSpeed(100);
    timeline.setPlayhead(15);
    TCharacterControllerFrame& pad = *point->pad();
    const QPoint centre(TCharacterControllerFrame::kCenter, TCharacterControllerFrame::kCenter);
    now = 0;
    pad.pressAt(centre);
    pad.moveTo(centre + QPoint(120, 0));
    for (int64_t ms : {250, 500, 750, 1000}) {
        // The clock is set before the frame is applied, because the recording takes its time from
        // it.
        now = ms;
        c->applyFrame(20);
    }
    pad.releaseAt(centre + QPoint(120, 0));
    // The first frame came late: the keys up to it rise in a straight line;
    // the 30 keys of the second end in repeats, trimmed.
    const std::vector<TPointKey> keys = point->keys();
    ASSERT_GE(keys.size(), 3u);
    // At 30 keys a second the rise over 250 ms takes 7 or 8 keys, so a count of 10 or more would
    // mean untrimmed repeats.
    ASSERT_LT(keys.size(), 10u);
    EXPECT_EQ(keys.front(), (TPointKey{0, 0}));
    EXPECT_EQ(keys.back(), (TPointKey{90, 34}));
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_GE(keys[i].raise, keys[i - 1].raise) << i;
    point->btAddClick();
    timeline.stop();
    ASSERT_EQ(c->animationTrack().count(), 1);
    const auto& item = *static_cast<TKCharacterAnimationPoint*>(c->animationTrack().getItem(0));
    EXPECT_EQ(item.kind, kAnimPoint);
    EXPECT_EQ(item.start, 15);
    EXPECT_FALSE(item.endsAtRest());
    ASSERT_NE(item.keys(), nullptr);
    EXPECT_EQ(item.keys()->size(), keys.size());

    // After it the arm is still up: Idle is offered and lowers it.
    timeline.setPlayhead(item.end + 10);
    panel->updateFromTimeline();
    EXPECT_TRUE(point->btIdle->isEnabled());
    // The held raise of 34 needs 34 frames to come down.
    EXPECT_EQ(idleSpanAt(*c, timeline.getPlayhead()), 34);
    point->btIdleClick();
    timeline.stop();
    ASSERT_EQ(c->animationTrack().count(), 2);
    EXPECT_EQ(c->animationTrack().getItem(1)->kind, kAnimReturnToIdle);
}

TEST_F(PointTab, IdleAfterASlightlyRaisedArmTakesFiveFrames) {
    TKCharacterAnimationPoint* p = c->animationTrack().addPoint();
    p->setKeys({{0, 0}, {90, 1}, {90, 2}});
    p->start = 10;
    p->prepare();
    p->applyNaturalLength();
    // A raise of 2 still takes 5 frames, so the span isn't simply the raise when the arm is low.
    EXPECT_EQ(idleSpanAt(*c, 40), 5);
    // Frame 5 lies before the item's start at 10, so no arm is raised yet.
    EXPECT_EQ(idleSpanAt(*c, 5), 0); // nothing before the playhead
}
