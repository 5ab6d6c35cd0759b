// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input_state.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

using namespace sc;

TEST(InputState, NoneAnswersNothing) {
    auto none = makeNoneInputState();
    EXPECT_FALSE(none->isMouseButtonDown());
    EXPECT_FALSE(none->isCursorOverWindow(42));
    EXPECT_FALSE(none->forceForegroundWindow(42));
}

TEST(InputState, KeyStateAndHotKeyModifiers) {
    // Only the top bit says that the key is down. The lowest bit makes no difference: 0x8001 is
    // down, 0x0001 is not, and neither is 0x7FFF with every other bit set.
    EXPECT_TRUE(isKeyStateDown(int16_t(0x8000)));
    EXPECT_TRUE(isKeyStateDown(int16_t(0x8001)));
    EXPECT_FALSE(isKeyStateDown(0x0001));
    EXPECT_FALSE(isKeyStateDown(0x7FFF));

    struct Case {
        Qt::KeyboardModifiers modifiers;
        int bits;
    } cases[] = {
        {Qt::NoModifier, 0},
        {Qt::ShiftModifier, 4},
        {Qt::ControlModifier, 2},
        {Qt::AltModifier, 1},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 7},
        {Qt::MetaModifier | Qt::ControlModifier, 2},
    };
    // Alt is 1, Control 2 and Shift 4, added up to 7 for all three. Meta has no bit, so Meta with
    // Control gives just 2.
    for (const Case& c : cases)
        EXPECT_EQ(shiftStateToHotKeyModifiers(c.modifiers), c.bits);
}

// Needs an X server (Xvfb in CI); skipped without one.
TEST(InputState, X11PointerAndActivation) {
    auto x11 = makeX11InputState();
    if (!x11)
        GTEST_SKIP() << "no X display";
    // The windows are made on a connection of the test's own, so each change needs an XSync before
    // x11 is asked about it.
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Window root = DefaultRootWindow(dpy);
    const Window window = XCreateSimpleWindow(dpy, root, 10, 10, 200, 150, 0, 0, 0);
    const Window child = XCreateSimpleWindow(dpy, window, 20, 20, 50, 50, 0, 0, 0);
    const Window other = XCreateSimpleWindow(dpy, root, 400, 10, 100, 100, 0, 0, 0);
    XMapWindow(dpy, child);
    XMapWindow(dpy, window);
    XMapWindow(dpy, other);
    XSync(dpy, False);

    XWarpPointer(dpy, None, root, 0, 0, 0, 0, 40, 40); // inside child
    XSync(dpy, False);
    // The child covers 30 to 79 on the root in both directions, so the pointer at 40,40 is inside
    // it. The window around it counts as under the pointer too.
    EXPECT_TRUE(x11->isCursorOverWindow(child));
    EXPECT_TRUE(x11->isCursorOverWindow(window));
    EXPECT_FALSE(x11->isCursorOverWindow(other));
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, 420, 40);
    XSync(dpy, False);
    // At 420,40 the pointer has left the first window, which ends at x 209, and is inside the
    // other, which starts at 400.
    EXPECT_FALSE(x11->isCursorOverWindow(window));
    EXPECT_TRUE(x11->isCursorOverWindow(other));
    EXPECT_FALSE(x11->isCursorOverWindow(0));
    EXPECT_FALSE(x11->isMouseButtonDown());

    EXPECT_TRUE(x11->forceForegroundWindow(window));
    // A window that no longer exists is an error of the server, not a crash.
    XDestroyWindow(dpy, other);
    // The window has to be gone on the server before its old id is used, or the calls below could
    // still find it.
    XSync(dpy, False);
    EXPECT_FALSE(x11->forceForegroundWindow(other));
    EXPECT_FALSE(x11->isCursorOverWindow(other));
    XCloseDisplay(dpy);
}
