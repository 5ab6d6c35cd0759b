// SPDX-License-Identifier: GPL-3.0-or-later
// Input device events turned into the input hook's events, the pointer
// followed from the devices' motion, and the key numbers of the devices.
#include "platform/desktop_session.h"
#include "platform/evdev_keys.h"
#include "platform/input_translator.h"
#include "platform/virtual_keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace sc {
namespace {

// A relative movement, as a mouse reports it. Here as in the other helpers the time is given in
// milliseconds and stored in microseconds, and the fields not set keep their defaults.
DeviceInput motion(double dx, double dy, int64_t ms) {
    DeviceInput in;
    in.kind = DeviceInput::Motion;
    in.dx = dx;
    in.dy = dy;
    in.timeUs = ms * 1000;
    return in;
}

// A place given as fractions of the screen, from 0 at the left or top edge to 1 at the right or
// bottom.
DeviceInput absolute(double fx, double fy, int64_t ms) {
    DeviceInput in;
    in.kind = DeviceInput::MotionAbsolute;
    in.fx = fx;
    in.fy = fy;
    in.timeUs = ms * 1000;
    return in;
}

DeviceInput button(uint32_t code, bool pressed, int64_t ms) {
    DeviceInput in;
    in.kind = DeviceInput::Button;
    in.code = code;
    in.pressed = pressed;
    in.timeUs = ms * 1000;
    return in;
}

// The time may be left out, as the key tests do not look at it.
DeviceInput key(uint32_t code, bool pressed, int64_t ms = 0) {
    DeviceInput in;
    in.kind = DeviceInput::Key;
    in.code = code;
    in.pressed = pressed;
    in.timeUs = ms * 1000;
    return in;
}

TEST(PointerTracker, AMouseMovesFromTheMiddleAndStaysOnTheScreen) {
    PointerTracker t;
    QPoint p;
    // There is no place before begin has named a screen.
    EXPECT_FALSE(t.position(p));
    t.begin(QRect(0, 0, 1280, 720));
    ASSERT_TRUE(t.position(p));
    EXPECT_EQ(p, QPoint(640, 360));
    // From 640,360 the exact place becomes 650.4,354.4 and is reported as 650,354. The next step
    // adds to the exact place, not to the reported one, and so reaches 651,355.
    EXPECT_EQ(t.moveBy(10.4, -5.6), QPoint(650, 354));
    EXPECT_EQ(t.moveBy(0.6, 0.6), QPoint(651, 355)); // fractions add up
    // The place is held to the last pixel inside the screen, 719 for a height of 720 and 1279 for
    // a width of 1280.
    EXPECT_EQ(t.moveBy(-5000, 5000), QPoint(0, 719));
    EXPECT_EQ(t.moveBy(99999, -99999), QPoint(1279, 0));
    // The place is kept for the next take on the same screen.
    t.end();
    // Between takes no place is given out, though it is remembered.
    EXPECT_FALSE(t.position(p));
    t.begin(QRect(0, 0, 1280, 720));
    ASSERT_TRUE(t.position(p));
    EXPECT_EQ(p, QPoint(1279, 0));
    // A smaller screen starts again in its middle.
    t.begin(QRect(100, 100, 200, 100));
    // The old place 1279,0 lies outside this screen. Its middle is 100 + 200 / 2 across and 100 +
    // 100 / 2 down.
    ASSERT_TRUE(t.position(p));
    EXPECT_EQ(p, QPoint(200, 150));
}

TEST(PointerTracker, AnAbsoluteDeviceAndTheDesktopGiveThePlace) {
    PointerTracker t;
    // A screen to the right of another: places are in coordinates of the whole desktop, so the
    // left edge is at 1920.
    t.begin(QRect(1920, 0, 1280, 720));
    EXPECT_EQ(t.moveTo(0.5, 0.25), QPoint(1920 + 640, 180));
    EXPECT_EQ(t.moveTo(0.0, 0.0), QPoint(1920, 0));
    // A full 1.0 would be 1280 pixels in, one past the edge, so it is held to 1279.
    EXPECT_EQ(t.moveTo(1.0, 1.0), QPoint(1920 + 1279, 719));
    // The desktop names the place outright, and later relative movement goes on from there.
    t.anchor(QPoint(2000, 100));
    EXPECT_EQ(t.moveBy(1, 1), QPoint(2001, 101));
}

TEST(InputTranslator, ClicksComeAtThePointersPlaceWithDoubleClicks) {
    PointerTracker t;
    t.begin(QRect(0, 0, 1000, 1000));
    InputTranslator tr(t, false);
    // On a screen of 1000 by 1000 the fractions give 100,200, and the time comes back in
    // milliseconds.
    auto e = tr.translate(absolute(0.1, 0.2, 1000));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, InputEventKind::Move);
    EXPECT_EQ(QPoint(e->x, e->y), QPoint(100, 200));
    EXPECT_EQ(e->timeMs, 1000);

    // The rows form one sequence and their order matters, as each press is judged by those before
    // it. The press at 1200 follows the one at 1010 by 190 ms and makes a double click; the one at
    // 1300 comes just as quickly, but the pair is already used up.
    const struct {
        DeviceInput in;
        InputEventKind kind;
    } table[] = {
        {button(BTN_LEFT, true, 1010), InputEventKind::LeftDown},
        {button(BTN_LEFT, false, 1050), InputEventKind::LeftUp},
        {button(BTN_LEFT, true, 1200), InputEventKind::LeftDoubleClick},
        {button(BTN_LEFT, false, 1250), InputEventKind::LeftUp},
        {button(BTN_LEFT, true, 1300), InputEventKind::LeftDown}, // starts afresh
        {button(BTN_RIGHT, true, 1400), InputEventKind::RightDown},
        {button(BTN_RIGHT, false, 1450), InputEventKind::RightUp},
        {button(BTN_MIDDLE, false, 1500), InputEventKind::MiddleUp},
    };
    for (const auto& row : table) {
        auto ev = tr.translate(row.in);
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->kind, row.kind) << row.in.timeUs;
        // Button events bring no place of their own; they take the tracker's, which has not moved
        // since the first event.
        EXPECT_EQ(QPoint(ev->x, ev->y), QPoint(100, 200));
    }
    // As with the X11 hook, the middle button counts on release only. Side buttons give no event
    // at all.
    EXPECT_FALSE(tr.translate(button(BTN_MIDDLE, true, 1600)));
    EXPECT_FALSE(tr.translate(button(BTN_SIDE, true, 1600)));
    DeviceInput wheel;
    wheel.kind = DeviceInput::Wheel;
    auto w = tr.translate(wheel);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kind, InputEventKind::Wheel);
}

TEST(InputTranslator, TheDesktopsPointerDataWinsOverTheMouse) {
    PointerTracker t;
    t.begin(QRect(0, 0, 1000, 1000));
    QPoint desktop(700, 50);
    bool desktopKnows = true;
    // The function returns false when the desktop has no answer and then leaves the point alone.
    // It reads the two variables by reference, so the test can change the answer midway.
    InputTranslator tr(t, false, [&](QPoint& p) {
        if (desktopKnows)
            p = desktop;
        return desktopKnows;
    });
    auto e = tr.translate(button(BTN_LEFT, true, 10));
    ASSERT_TRUE(e);
    // The tracker alone would have said 500,500, the middle of its screen.
    EXPECT_EQ(QPoint(e->x, e->y), desktop);
    // The mouse moves on from where the desktop saw the pointer.
    desktopKnows = false;
    e = tr.translate(motion(5, 5, 20));
    ASSERT_TRUE(e);
    // 700 + 5 and 50 + 5: the desktop's last answer was carried over into the tracker. Otherwise
    // the movement would have started from the middle and given 505,505.
    EXPECT_EQ(QPoint(e->x, e->y), QPoint(705, 55));
}

TEST(InputTranslator, KeysOnlyWhenAskedForWithTheirModifiers) {
    PointerTracker t;
    t.begin(QRect(0, 0, 100, 100));
    InputTranslator withoutKeys(t, false);
    EXPECT_FALSE(withoutKeys.translate(key(KEY_A, true)));
    EXPECT_FALSE(withoutKeys.translate(key(KEY_LEFTCTRL, true)));

    // Shares the tracker with the first translator but not the held keys: the Ctrl pressed there
    // does not show up in the modifiers of the A below.
    InputTranslator tr(t, true);
    auto e = tr.translate(key(KEY_A, true));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, InputEventKind::KeyDown);
    EXPECT_EQ(e->key, uint16_t('A'));
    EXPECT_EQ(e->modifiers, 0);
    // A release gives no event, but it still has to be passed in, because for a modifier it ends
    // the holding.
    EXPECT_FALSE(tr.translate(key(KEY_A, false)));
    // A modifier's own press carries it.
    e = tr.translate(key(KEY_RIGHTCTRL, true));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key, vk::RControl);
    EXPECT_EQ(e->modifiers, kInputControl);
    // Called for its effect on the held modifiers; the event it returns is not looked at.
    tr.translate(key(KEY_LEFTSHIFT, true));
    e = tr.translate(key(KEY_F5, true));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key, uint16_t(vk::F1 + 4));
    // F5 carries the bits of all modifiers held, whichever side of the keyboard they are on.
    EXPECT_EQ(e->modifiers, kInputControl | kInputShift);
    // Without these two releases Tab would still report Control and Shift next to Alt.
    tr.translate(key(KEY_RIGHTCTRL, false));
    tr.translate(key(KEY_LEFTSHIFT, false));
    tr.translate(key(KEY_LEFTALT, true));
    e = tr.translate(key(KEY_TAB, true));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->modifiers, kInputAlt);
    // Modifiers go with clicks too.
    e = tr.translate(button(BTN_LEFT, true, 5));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->modifiers, kInputAlt);
}

TEST(EvdevKeys, KeysOfEveryKindHaveTheirVirtualKeys) {
    // Device key numbers follow the rows of the keyboard, not the alphabet, hence both ends of
    // each letter row. 0 comes after 9, F11 and F13 do not follow on from the keys before them,
    // and the keypad counts from 7 down by rows, so arithmetic that holds for one stretch breaks
    // at the next. Both Enter keys share one virtual key, and a key without a counterpart gives 0.
    const struct {
        uint32_t code;
        uint16_t vk;
    } table[] = {
        {KEY_Q, 'Q'},
        {KEY_P, 'P'},
        {KEY_A, 'A'},
        {KEY_L, 'L'},
        {KEY_Z, 'Z'},
        {KEY_M, 'M'},
        {KEY_1, '1'},
        {KEY_9, '9'},
        {KEY_0, '0'},
        {KEY_F1, vk::F1},
        {KEY_F10, vk::F1 + 9},
        {KEY_F11, vk::F1 + 10},
        {KEY_F12, vk::F1 + 11},
        {KEY_F13, vk::F1 + 12},
        {KEY_F24, vk::F24},
        {KEY_ESC, vk::Escape},
        {KEY_ENTER, vk::Return},
        {KEY_KPENTER, vk::Return},
        {KEY_TAB, vk::Tab},
        {KEY_SYSRQ, vk::Snapshot},
        {KEY_PAUSE, vk::Pause},
        {KEY_PAGEUP, vk::Prior},
        {KEY_PAGEDOWN, vk::Next},
        {KEY_HOME, vk::Home},
        {KEY_END, vk::End},
        {KEY_KP0, vk::Numpad0},
        {KEY_KP1, vk::Numpad0 + 1},
        {KEY_KP5, vk::Numpad0 + 5},
        {KEY_KP9, vk::Numpad0 + 9},
        {KEY_LEFTMETA, vk::LWin},
        {KEY_SEMICOLON, vk::Oem1},
        {KEY_102ND, vk::Oem102},
        {KEY_POWER, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(evdevKeyToVirtualKey(row.code), row.vk) << row.code;
}

TEST(DesktopSession, TheEnvironmentNamesTheSession) {
    // Either sign of Wayland, its display or the session type, wins over an X display. That one is
    // often set as well, because Wayland desktops run an X server for older programs.
    EXPECT_EQ(desktopSessionOf("wayland-0", nullptr, ":0"), DesktopSession::Wayland);
    EXPECT_EQ(desktopSessionOf(nullptr, "wayland", ":0"), DesktopSession::Wayland);
    EXPECT_EQ(desktopSessionOf("", "x11", ":0"), DesktopSession::X11);
    // An X display is enough by itself when no session type is given.
    EXPECT_EQ(desktopSessionOf(nullptr, nullptr, ":1"), DesktopSession::X11);
    EXPECT_EQ(desktopSessionOf(nullptr, "tty", ""), DesktopSession::None);
    // Variables that are not set arrive as null, and all three may be.
    EXPECT_EQ(desktopSessionOf(nullptr, nullptr, nullptr), DesktopSession::None);
}

} // namespace
} // namespace sc
