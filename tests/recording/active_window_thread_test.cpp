// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/active_window_thread.h"

#include "platform/window_list.h"

#include <gtest/gtest.h>

#include <map>

namespace sc {
namespace {

// Stands in for the desktop, so a test can choose which window is in front and what its frame is.
// The follower asks it for the active window on each poll and reports through a callback, which
// the test collects in a list. Polls are made by hand, so each step has a definite outcome; the
// follower's own running state is tried only at the end.
class FakeWindows final : public WindowList {
public:
    NativeWindow active = 0;
    std::map<NativeWindow, WindowInfo> windows;

    NativeWindow activeWindow() override { return active; }
    std::vector<NativeWindow> topLevelWindows() override { return {}; }
    bool windowInfo(NativeWindow w, WindowInfo& info) override {
        auto it = windows.find(w);
        if (it == windows.end())
            return false;
        info = it->second;
        return true;
    }
    bool windowFrameRect(NativeWindow w, QRect& frame) override {
        WindowInfo info;
        if (!windowInfo(w, info))
            return false;
        frame = info.frame;
        return true;
    }
    NativeWindow windowAt(QPoint) override { return 0; }
    QRect workArea() override { return {}; }

    // Adding a window that is already known replaces its entry, which is how the test moves one.
    void add(NativeWindow w, QRect frame, bool visible = true, bool minimized = false) {
        WindowInfo info;
        info.window = w;
        info.frame = frame;
        info.visible = visible;
        info.minimized = minimized;
        windows[w] = info;
    }
};

TEST(ActiveWindowThread, TellsEachNewWindowAndChangedFrameOnce) {
    FakeWindows desk;
    constexpr NativeWindow kCapture = 1;
    desk.add(kCapture, QRect(0, 0, 500, 400));
    desk.add(2, QRect(10, 10, 300, 200));
    desk.add(3, QRect(0, 0, 270, 70));              // too small
    desk.add(4, QRect(0, 0, 271, 10));              // wide enough
    desk.add(5, QRect(0, 0, 600, 400), true, true); // minimised
    // Declared before the follower, whose callback writes to it by reference.
    std::vector<std::pair<NativeWindow, QRect>> told;
    TActiveWindowThread follower(
        kCapture, [&](NativeWindow w, const QRect& r) { told.emplace_back(w, r); }, &desk);

    // Nothing before the capture window itself was in front once.
    desk.active = 2;
    follower.pollOnce();
    EXPECT_TRUE(told.empty());
    desk.active = kCapture;
    follower.pollOnce();
    EXPECT_TRUE(told.empty());

    desk.active = 2;
    follower.pollOnce();
    // Same window and same frame as the poll before, so nothing is added.
    follower.pollOnce();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(NativeWindow(2), QRect(10, 10, 300, 200)));
    desk.add(2, QRect(20, 10, 300, 200)); // moved
    follower.pollOnce();
    ASSERT_EQ(told.size(), 2u);
    // Too small, minimised, and the capture window itself: none of them may be told, so the count
    // stays at 2.
    for (NativeWindow w : {NativeWindow(3), NativeWindow(5), kCapture}) {
        desk.active = w;
        follower.pollOnce();
    }
    EXPECT_EQ(told.size(), 2u);
    desk.active = 4;
    follower.pollOnce();
    ASSERT_EQ(told.size(), 3u);
    // Coming back to a window tells it again.
    desk.active = 2;
    // Window 2 has not moved since it was last told, but window 4 was told in between.
    follower.pollOnce();
    EXPECT_EQ(told.size(), 4u);

    // The list is no longer checked from here on, since the follower may now add to it by itself.
    follower.start();
    EXPECT_TRUE(follower.isRunning());
    follower.stop();
    EXPECT_FALSE(follower.isRunning());
}

} // namespace
} // namespace sc
