// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/take_clock.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

TEST(TakeClock, FrameTimesAreUnroundedThirtiethsFromOne) {
    struct Case {
        int64_t ms;
        double frames;
    } cases[] = {{0, 1.0}, {10, 1.3}, {1000, 31.0}, {33, 1.99}, {-5, 1.0}, {100000, 3001.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(takeFrameTime(c.ms), c.frames) << c.ms;
}

TEST(TakeClock, PausesAreLeftOutAndRepeatedRequestsChangeNothing) {
    TakeClock clock;
    EXPECT_EQ(clock.elapsedUs(5'000'000), 0); // not started
    clock.start(1'000'000);
    clock.start(9'000'000); // the first start holds
    EXPECT_EQ(clock.elapsedMs(3'000'000), 2000);

    clock.pause(3'000'000);
    clock.pause(4'000'000);
    // Inside the pause the time stands at its start.
    EXPECT_EQ(clock.elapsedMs(8'000'000), 2000);
    clock.resume(13'000'000);
    clock.resume(14'000'000);
    EXPECT_EQ(clock.pausedTotalUs(), 10'000'000);
    // Ten seconds of pause move later times back by 300 frames.
    EXPECT_DOUBLE_EQ(clock.frameTime(14'000'000), takeFrameTime(3000));
    EXPECT_DOUBLE_EQ(takeFrameTime(13000) - clock.frameTime(14'000'000), 300.0);
}

} // namespace
} // namespace sc
