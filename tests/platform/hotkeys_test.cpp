// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/hotkeys.h"
#include "platform/input_state.h"
#include "platform/virtual_keys.h"
#include "x11_test_support.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <mutex>
#include <vector>

using namespace sc;
using sc::test::runProgram;
using sc::test::waitUntil;

namespace {

// The callback writes m_fired and the test body reads it, so both go through m_mutex; the callback
// need not run on the test's thread.
class HotkeysX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test meets the null m_hotkeys
        // that is left here.
        if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
            GTEST_SKIP() << "needs the private X session and xdotool";
        m_hotkeys = makeX11Hotkeys();
        // A fatal failure in SetUp also stops the body, which is why the tests use m_hotkeys
        // without checking it.
        ASSERT_TRUE(m_hotkeys);
        m_hotkeys->setCallback([this](int id) {
            std::lock_guard lock(m_mutex);
            m_fired.push_back(id);
        });
    }

    // Hands out a copy made under the lock, so a test can compare the list while further presses
    // are being added.
    std::vector<int> fired() {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }
    // True only means that xdotool ended well. The hotkey arrives on its own time, so each
    // expected firing is awaited with waitUntil.
    bool press(const std::string& keys) { return runProgram({"xdotool", "key", keys}) == 0; }

    std::unique_ptr<Hotkeys> m_hotkeys;
    std::mutex m_mutex;
    std::vector<int> m_fired;
};

} // namespace

TEST_F(HotkeysX11, FiresWhateverTheLockKeys) {
    // Function keys have consecutive codes, so F1 + 8 is F9. The id 7 is what the callback later
    // receives.
    ASSERT_EQ(m_hotkeys->registerHotkey(7, vk::F1 + 8, kHotKeyControl | kHotKeyShift),
              HotkeyStatus::Registered);
    ASSERT_EQ(m_hotkeys->registerHotkey(8, 'P', kHotKeyAlt), HotkeyStatus::Registered);

    ASSERT_TRUE(press("ctrl+shift+F9"));
    ASSERT_TRUE(waitUntil([&] { return fired().size() == 1; }));
    // The same key with other modifiers is not the hotkey.
    ASSERT_TRUE(press("ctrl+F9"));
    ASSERT_TRUE(press("alt+p"));
    ASSERT_TRUE(waitUntil([&] { return fired().size() == 2; }));

    // With Num Lock and Caps Lock on.
    ASSERT_TRUE(press("Num_Lock"));
    ASSERT_TRUE(press("Caps_Lock"));
    // An X key grab matches the exact modifier state, and Caps Lock and Num Lock are part of it. A
    // grab for Ctrl+Shift alone would miss this press.
    ASSERT_TRUE(press("ctrl+shift+F9"));
    // The lock keys are toggles of the whole session: pressing them again restores the state for
    // the tests that follow.
    ASSERT_TRUE(press("Num_Lock"));
    ASSERT_TRUE(press("Caps_Lock"));
    ASSERT_TRUE(waitUntil([&] { return fired().size() == 3; }));
    // The order settles what the counts leave open: had Ctrl+F9 fired above, the second entry
    // would be another 7 instead of 8.
    EXPECT_EQ(fired(), (std::vector<int>{7, 8, 7}));

    m_hotkeys->unregisterHotkey(7);
    ASSERT_TRUE(press("ctrl+shift+F9"));
    // Alt+P is the marker that ends the wait. Keys arrive in order, so if F9 were still registered
    // its 7 would come before this 8, and the count or the last entry would be wrong.
    ASSERT_TRUE(press("alt+p"));
    ASSERT_TRUE(waitUntil([&] { return fired().size() == 4; }));
    EXPECT_EQ(fired().back(), 8);
}

TEST_F(HotkeysX11, KeyHeldByAnotherProgramIsInUse) {
    // Another client grabs Ctrl+Alt+K first. (Ctrl+Alt+F keys switch
    // consoles and never reach a client.)
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const KeyCode k = XKeysymToKeycode(other, XK_k);
    XGrabKey(other, k, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    // Xlib only queues the grab. The sync returns once the server has handled it, so the probe
    // below, on another connection, is sure to meet it.
    XSync(other, False);

    // The server refuses a second client's grab of the same key and modifiers with an error; it
    // has to come back as a status, from the probe as well as from the registration.
    EXPECT_EQ(m_hotkeys->probe('K', kHotKeyControl | kHotKeyAlt), HotkeyStatus::InUse);
    EXPECT_EQ(m_hotkeys->registerHotkey(1, 'K', kHotKeyControl | kHotKeyAlt), HotkeyStatus::InUse);
    // What failed left no grab of ours behind: once the other program lets
    // go, the key is free.
    XUngrabKey(other, k, ControlMask | Mod1Mask, DefaultRootWindow(other));
    // The release must have reached the server before the next probe asks for the key.
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_EQ(m_hotkeys->probe('K', kHotKeyControl | kHotKeyAlt), HotkeyStatus::Registered);
    ASSERT_EQ(m_hotkeys->registerHotkey(1, 'K', kHotKeyControl | kHotKeyAlt),
              HotkeyStatus::Registered);
    // Probing a hotkey we hold answers yes and keeps it.
    EXPECT_EQ(m_hotkeys->probe('K', kHotKeyControl | kHotKeyAlt), HotkeyStatus::Registered);
    // The press shows that the probe did not drop the grab along with its trial: the registered
    // hotkey still fires.
    ASSERT_TRUE(press("ctrl+alt+k"));
    EXPECT_TRUE(waitUntil([&] { return fired().size() == 1; }));

    // A second object of ours is another client, so it sees the key in use.
    auto second = makeX11Hotkeys();
    EXPECT_EQ(second->probe('K', kHotKeyControl | kHotKeyAlt), HotkeyStatus::InUse);
}

TEST_F(HotkeysX11, UnknownKeysAndModifiersAreInvalid) {
    // Three ways to be invalid: no key at all, a modifier bit that is not known (8), and a key
    // code without a keysym (0xFF, see the end of the key table test). None of them may pass for a
    // key in use.
    EXPECT_EQ(m_hotkeys->registerHotkey(1, 0, kHotKeyControl), HotkeyStatus::Invalid);
    EXPECT_EQ(m_hotkeys->registerHotkey(1, 'A', 8), HotkeyStatus::Invalid);
    EXPECT_EQ(m_hotkeys->probe(0xFF, 0), HotkeyStatus::Invalid);
}

TEST(Hotkeys, NoneIsUnavailable) {
    auto none = makeNoneHotkeys();
    EXPECT_EQ(none->registerHotkey(1, 'A', kHotKeyControl), HotkeyStatus::Unavailable);
    EXPECT_EQ(none->probe('A', kHotKeyControl), HotkeyStatus::Unavailable);
}

TEST(VirtualKeys, TranslateBothWays) {
    struct Case {
        unsigned long keysym;
        uint16_t key;
    };
    // Only pairs that are each other's exact counterpart belong here, because the loop checks
    // every row in both directions.
    const Case cases[] = {
        {XK_a, 'A'},
        {XK_0, '0'},
        {XK_F1, vk::F1},
        {XK_F24, vk::F24},
        {XK_KP_7, vk::Numpad0 + 7},
        {XK_Return, vk::Return},
        {XK_Escape, vk::Escape},
        {XK_Print, vk::Snapshot},
        {XK_Prior, vk::Prior},
        {XK_Delete, vk::Delete},
        {XK_minus, vk::OemMinus},
        {XK_Tab, vk::Tab},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysymToVirtualKey(c.keysym), c.key) << std::hex << c.keysym;
        EXPECT_EQ(virtualKeyToKeysym(c.key), c.keysym) << std::hex << c.key;
    }
    // One way only.
    EXPECT_EQ(keysymToVirtualKey(XK_Z), 'Z');
    // The keypad's Home gives the same key as the ordinary one, so the way back cannot tell them
    // apart.
    EXPECT_EQ(keysymToVirtualKey(XK_KP_Home), vk::Home);
    EXPECT_EQ(keysymToVirtualKey(XK_Shift_R), vk::RShift);
    EXPECT_EQ(keysymToVirtualKey(XK_Control_L), vk::LControl);
    // Control without a side has no keysym of its own and becomes the left key.
    EXPECT_EQ(virtualKeyToKeysym(vk::Control), XK_Control_L);
    // Zero is the answer in both directions when there is no counterpart.
    EXPECT_EQ(keysymToVirtualKey(XK_odiaeresis), 0);
    EXPECT_EQ(virtualKeyToKeysym(0xFF), 0ul);
}
