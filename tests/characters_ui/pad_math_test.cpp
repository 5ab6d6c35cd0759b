// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_pad_math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sc;

namespace {

struct PadCase {
    TPadPoint pad;
    float upDown, side;
};

} // namespace

TEST(PadMath, PositionsBecomeAnglesOutsideTheDeadZone) {
    // The rim means 20 degrees sideways and 12 up or down for the eyes, the
    // opposite sign of the offset; inside 20 px of the centre nothing.
    const PadCase eyes[] = {
        {{0, 0}, 0.0f, 0.0f},     {{19, 19}, 0.0f, 0.0f},   {{-19, 5}, 0.0f, 0.0f},
        {{120, 0}, 0.0f, -20.0f}, {{-120, 0}, 0.0f, 20.0f}, {{0, 120}, -12.0f, 0.0f},
        {{0, -70}, 6.0f, 0.0f},   {{0, 20}, 0.0f, 0.0f},    {{70, 0}, 0.0f, -10.0f},
    };
    for (const PadCase& c : eyes) {
        const TPadSample s = padToValues(c.pad, kEyesRange, kPadRadius, 50);
        EXPECT_NEAR(s[0], c.upDown, 1e-4) << c.pad.x << "," << c.pad.y;
        EXPECT_NEAR(s[1], c.side, 1e-4) << c.pad.x << "," << c.pad.y;
        EXPECT_EQ(s[2], 0.0f);
        EXPECT_EQ(s[3], 0.0f);
    }
    // The head: 55 sideways on the rim; the neck by the flexibility.
    const TPadSample rim = padToValues({-120, 0}, kHeadRange, kPadRadius, 50);
    EXPECT_NEAR(rim[1], 55.0f, 1e-4);
    EXPECT_NEAR(rim[3], 27.5f, 1e-4);
    const TPadSample up = padToValues({0, -120}, kHeadRange, kPadRadius, 100);
    EXPECT_NEAR(up[0], 35.0f, 1e-4);
    EXPECT_NEAR(up[2], 17.5f, 1e-4); // half as much up or down
    const TPadSample stiff = padToValues({-120, -120}, kHeadRange, kPadRadius, 0);
    EXPECT_EQ(stiff[2], 0.0f);
    EXPECT_EQ(stiff[3], 0.0f);
}

TEST(PadMath, ValuesShowAtTheirPadPosition) {
    for (TPadPoint p :
         {TPadPoint{120, 0}, TPadPoint{-60, 45}, TPadPoint{30, -90}, TPadPoint{-84, -84}}) {
        const TPadSample v = padToValues(p, kHeadRange, kPadRadius, 50);
        const TPadPoint back = valuesToPad(v, kHeadRange, kPadRadius);
        EXPECT_LE(std::abs(back.x - p.x), 1) << p.x << "," << p.y;
        EXPECT_LE(std::abs(back.y - p.y), 1) << p.x << "," << p.y;
    }
    EXPECT_EQ(valuesToPad(TPadSample{}, kEyesRange, kPadRadius), (TPadPoint{0, 0}));
}

TEST(PadMath, ClampAndSnap) {
    EXPECT_EQ(clampToCircle({50, 50}, 120), (TPadPoint{50, 50}));
    EXPECT_EQ(clampToCircle({300, 0}, 120), (TPadPoint{120, 0}));
    EXPECT_EQ(clampToCircle({0, -300}, 120), (TPadPoint{0, -120}));
    const TPadPoint diagonal = clampToCircle({-200, 200}, 120);
    EXPECT_EQ(diagonal, (TPadPoint{-84, 84}));
    // Snap: a rounded distance below 21.
    EXPECT_TRUE(isNearCenter({20, 0}));
    EXPECT_TRUE(isNearCenter({14, 14})); // 19.8
    EXPECT_FALSE(isNearCenter({21, 0}));
    EXPECT_FALSE(isNearCenter({15, 15})); // 21.2
}

TEST(PadRecording, SamplesFollowTheRecordingTimeNotTheFrames) {
    // Two seconds with only five frames rendered still give 60 samples,
    // the missing ones filled in straight lines.
    TPadRecording r(kEyesRange, kPadRadius);
    r.setSpeed(100);
    r.begin({0, 0});
    for (int64_t ms : {400, 800, 1200, 1600, 2000})
        r.record({120, 0}, ms);
    ASSERT_EQ(r.samples().size(), 60u);
    EXPECT_NEAR(r.samples().back()[1], -20.0f, 1e-4);
    // A frame that comes twice within one sample period adds nothing.
    r.record({120, 0}, 2010);
    EXPECT_EQ(r.samples().size(), 60u);
    // Between two frames the values grow evenly.
    const float step = r.samples()[13][1] - r.samples()[12][1];
    EXPECT_NEAR(r.samples()[14][1] - r.samples()[13][1], step, 1e-4);
}

TEST(PadRecording, SpeedSmoothsTheHandle) {
    TPadRecording slow(kEyesRange, kPadRadius), exact(kEyesRange, kPadRadius);
    slow.setSpeed(10);
    exact.setSpeed(100);
    slow.begin({0, 0});
    exact.begin({0, 0});
    const TPadSample a = slow.record({120, 0}, 33);
    const TPadSample b = exact.record({120, 0}, 33);
    EXPECT_NEAR(b[1], -20.0f, 1e-4);
    EXPECT_GT(a[1], b[1]); // 10 % of the way only (within the dead zone)
}

TEST(PadRecording, ReturnToRestEndsAtRestAndTrimmingKeepsThree) {
    TPadRecording r(kHeadRange, kPadRadius);
    r.setSpeed(50);
    r.begin({100, 0});
    r.record({100, 0}, 100);
    const size_t before = r.samples().size();
    r.appendReturnToRest({0, 0});
    ASSERT_GT(r.samples().size(), before + 1);
    EXPECT_EQ(r.samples().back(), TPadSample{});
    // Nothing more once at rest.
    const size_t after = r.samples().size();
    r.appendReturnToRest({0, 0});
    EXPECT_EQ(r.samples().size(), after);

    TPadRecording same(kEyesRange, kPadRadius);
    same.begin({100, 0});
    same.record({100, 0}, 1000);
    ASSERT_EQ(same.samples().size(), 30u);
    same.trimTrailingRepeats();
    EXPECT_EQ(same.samples().size(), 3u);
}

TEST(PadRelease, SlightlyOffCentreGivesFiveLinearFrames) {
    TPadSample v{};
    v[1] = -0.5f; // a few pixels right of the centre
    const std::vector<TPadSample> out = computeRelease(v, kEyesRange, kPadRadius, 50, 0);
    ASSERT_EQ(out.size(), 5u);
    const float want[] = {0.8f, 0.6f, 0.4f, 0.2f, 0.0f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i][1], -0.5f * want[i], 1e-5) << i;
    EXPECT_TRUE(computeRelease(TPadSample{}, kEyesRange, kPadRadius, 50, 0).empty());
    EXPECT_EQ(releaseLength(TPadSample{}, kEyesRange, kPadRadius, 50), 0);
}

TEST(PadRelease, FullSpeedComesBackAtATenthOfTheRadiusPerFrame) {
    // From the rim at speed 100: 12 px a frame, 10 frames plus the rest.
    TPadSample v{};
    v[1] = -20.0f;
    const std::vector<TPadSample> out = computeRelease(v, kEyesRange, kPadRadius, 100, 0);
    EXPECT_EQ(valuesToPad(v, kEyesRange, kPadRadius), (TPadPoint{120, 0}));
    ASSERT_EQ(out.size(), 10u);
    EXPECT_NEAR(out[0][1], -20.0f, 1e-4);
    EXPECT_EQ(out.back(), TPadSample{});
    // The distances fall evenly: values without the dead zone.
    for (size_t i = 1; i + 2 < out.size(); ++i)
        EXPECT_NEAR(out[i][1] - out[i + 1][1], -(12.0f * 20.0f / 120.0f), 0.2f) << i;
    // Slower speeds take longer and slow down towards rest.
    const auto slow = computeRelease(v, kEyesRange, kPadRadius, 10, 0);
    EXPECT_GT(slow.size(), out.size());
    const size_t n = slow.size();
    EXPECT_GT(std::abs(slow[1][1] - slow[2][1]), std::abs(slow[n - 3][1] - slow[n - 2][1]));
}
