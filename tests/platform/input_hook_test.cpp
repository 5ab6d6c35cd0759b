// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/input_hook.h"
#include "platform/monotonic_clock.h"
#include "platform/virtual_keys.h"
#include "x11_test_support.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

using namespace sc;
using sc::test::runProgram;
using sc::test::TestWindow;
using sc::test::waitUntil;

namespace {

// Collects what the hook reports, from its thread.
class Recorder {
public:
    // The returned function keeps a pointer to this recorder, so the recorder has to stay alive
    // until the hook is removed.
    InputHook::Callback callback() {
        return [this](const InputEvent& event) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        };
    }
    // A copy taken under the lock: the tests loop over it while the hook may still be adding
    // events.
    std::vector<InputEvent> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    // Waits for an event that matches, answering it.
    std::optional<InputEvent> waitFor(InputEventKind kind, uint16_t key = 0) {
        // Each poll searches everything recorded since the last clear, so an event that came
        // before the call counts too, and the earliest match is returned. The key must be equal as
        // well: with the default 0 this finds events without a key, while a KeyDown needs its
        // code. After a timeout the result is empty.
        std::optional<InputEvent> found;
        waitUntil([&] {
            for (const InputEvent& event : events()) {
                if (event.kind == kind && event.key == key) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    std::mutex m_mutex;
    std::vector<InputEvent> m_events;
};

// Drops only the moves, whose number depends on how the pointer travelled. Key presses stay in the
// list, so a test that types has to take them out itself.
std::vector<InputEventKind> buttonKinds(const std::vector<InputEvent>& events) {
    std::vector<InputEventKind> kinds;
    for (const InputEvent& event : events) {
        if (event.kind != InputEventKind::Move)
            kinds.push_back(event.kind);
    }
    return kinds;
}

// Several commands in one call are carried out in order by a single xdotool process, with no
// process start between them.
bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv) == 0;
}

// The pointer is kept over a window of ours, so that the clicks reach no
// desktop menu of the window manager.
class InputHookX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
            GTEST_SKIP() << "needs the private X session and xdotool";
        // The tests move the pointer to places from x 200 to 320 and y 250 to 410; new ones must
        // stay over this window too.
        m_window = std::make_unique<TestWindow>(100, 100, 600, 500, true);
        ASSERT_TRUE(m_window->show());
        m_hook = makeXRecordInputHook();
        ASSERT_TRUE(m_hook) << "no RECORD extension";
    }
    // Runs after a skipped or failed SetUp as well, when there may be no hook. Removing it here
    // matters because m_recorder is declared after m_hook and so is destroyed first: a hook still
    // running would report into a recorder that is gone.
    void TearDown() override {
        if (m_hook)
            m_hook->remove();
    }

    std::unique_ptr<TestWindow> m_window;
    std::unique_ptr<InputHook> m_hook;
    Recorder m_recorder;
};

} // namespace

TEST_F(InputHookX11, ReportsMovesClicksAndKeys) {
    ASSERT_EQ(m_hook->install(true, m_recorder.callback()), InputHookStatus::Installed);
    EXPECT_TRUE(m_hook->isInstalled());
    // Taken after the install and before the first input, as the lower bound for the event times.
    const int64_t before = monotonicMs();

    ASSERT_TRUE(xdotool({"mousemove", "300", "400"}));
    const auto move = m_recorder.waitFor(InputEventKind::Move);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->x, 300);
    EXPECT_EQ(move->y, 400);

    // X numbers the buttons 1 left, 2 middle and 3 right. The middle one is clicked last, so once
    // its release is recorded, the events of the other two are as well.
    ASSERT_TRUE(xdotool({"mousemove", "320", "410", "click", "1", "click", "3", "click", "2"}));
    ASSERT_TRUE(m_recorder.waitFor(InputEventKind::MiddleUp));
    ASSERT_TRUE(xdotool({"key", "a", "ctrl+F5", "shift+Tab"}));
    // Tab is the last key pressed, so its arrival means that the whole sequence is recorded and
    // the upper time bound can be taken.
    ASSERT_TRUE(m_recorder.waitFor(InputEventKind::KeyDown, vk::Tab));
    const int64_t after = monotonicMs();

    const std::vector<InputEvent> events = m_recorder.events();
    // Starting from the time before the input lets one comparison check both the lower bound and
    // the order. Equal times are allowed, as several events can fall into one millisecond.
    int64_t previous = before;
    for (const InputEvent& event : events) {
        EXPECT_GE(event.timeMs, previous) << "times run backwards";
        EXPECT_LE(event.timeMs, after);
        previous = event.timeMs;
        // What remains are the button events, all made after the second move, so they must carry
        // its place.
        if (event.kind != InputEventKind::Move && event.kind != InputEventKind::KeyDown) {
            EXPECT_EQ(event.x, 320);
            EXPECT_EQ(event.y, 410);
        }
    }
    // The middle button is reported on release only; its press gives no event.
    const std::vector<InputEventKind> clicks = {InputEventKind::LeftDown, InputEventKind::LeftUp,
                                                InputEventKind::RightDown, InputEventKind::RightUp,
                                                InputEventKind::MiddleUp};
    std::vector<InputEventKind> kinds = buttonKinds(events);
    // The three key combinations are in the same recording, and buttonKinds lets key presses
    // through.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), InputEventKind::KeyDown), kinds.end());
    EXPECT_EQ(kinds, clicks);

    // Keys in order, each with the modifiers held at the time; the modifier
    // keys themselves are reported with their sided codes.
    std::vector<std::pair<uint16_t, uint8_t>> keys;
    for (const InputEvent& event : events) {
        if (event.kind == InputEventKind::KeyDown)
            keys.emplace_back(event.key, event.modifiers);
    }
    // Ctrl and Shift already carry their own bit on their own press. F5 is F1 + 4. Tab shows Shift
    // alone, because Ctrl was released before Shift went down.
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {'A', 0},
        {vk::LControl, kInputControl},
        {vk::F1 + 4, kInputControl},
        {vk::LShift, kInputShift},
        {vk::Tab, kInputShift},
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(InputHookX11, DoubleClickReplacesTheSecondPress) {
    ASSERT_EQ(m_hook->install(false, m_recorder.callback()), InputHookStatus::Installed);
    ASSERT_TRUE(
        xdotool({"mousemove", "250", "250", "click", "--repeat", "2", "--delay", "80", "1"}));
    // Two clicks make four events: press, release, double click, release. The third click must
    // wait for them, or it would not follow a finished pair.
    ASSERT_TRUE(waitUntil([&] { return buttonKinds(m_recorder.events()).size() >= 4; }));
    // A third click right after the pair is a plain press again.
    ASSERT_TRUE(xdotool({"mousemove", "262", "250", "click", "1"}));
    // The third press is also 12 pixels away from the pair, from x 250 to 262, and brings the
    // count from four to six.
    ASSERT_TRUE(waitUntil([&] { return buttonKinds(m_recorder.events()).size() >= 6; }));
    const std::vector<InputEventKind> expected = {
        InputEventKind::LeftDown, InputEventKind::LeftUp,   InputEventKind::LeftDoubleClick,
        InputEventKind::LeftUp,   InputEventKind::LeftDown, InputEventKind::LeftUp};
    EXPECT_EQ(buttonKinds(m_recorder.events()), expected);
}

TEST_F(InputHookX11, WithoutKeysNoKeyIsSeenAndRemoveStopsEvents) {
    ASSERT_EQ(m_hook->install(false, m_recorder.callback()), InputHookStatus::Installed);
    // A second install while one runs is refused.
    EXPECT_EQ(m_hook->install(false, m_recorder.callback()), InputHookStatus::Failed);
    ASSERT_TRUE(xdotool({"key", "b", "mousemove", "200", "300", "click", "1"}));
    // The key was sent before the click, so once the release is recorded a reported key would be
    // in the list as well.
    ASSERT_TRUE(m_recorder.waitFor(InputEventKind::LeftUp));
    for (const InputEvent& event : m_recorder.events())
        EXPECT_NE(event.kind, InputEventKind::KeyDown);

    m_hook->remove();
    EXPECT_FALSE(m_hook->isInstalled());
    // Cleared only after the removal, so that nothing recorded earlier is taken for an event that
    // came through afterwards.
    m_recorder.clear();
    // The short sleep gives a stray event time to arrive before the list is checked; there is
    // nothing to wait for when none is expected.
    ASSERT_TRUE(xdotool({"mousemove", "210", "310", "click", "1", "sleep", "0.1"}));
    EXPECT_TRUE(m_recorder.events().empty());

    // And it can be installed again.
    ASSERT_EQ(m_hook->install(false, m_recorder.callback()), InputHookStatus::Installed);
    ASSERT_TRUE(xdotool({"mousemove", "220", "320"}));
    // The recorder was emptied above and stayed empty, so this move can only come from the new
    // install.
    EXPECT_TRUE(m_recorder.waitFor(InputEventKind::Move));
}

TEST(InputHook, NoneIsUnavailable) {
    auto none = makeNoneInputHook();
    EXPECT_EQ(none->install(true, [](const InputEvent&) {}), InputHookStatus::Unavailable);
    EXPECT_FALSE(none->isInstalled());
}

TEST(DoubleClickTracker, NeedsTimeAndPlace) {
    struct Case {
        int dx, dy;
        int64_t dt;
        bool isDouble;
    };
    // The limits are inclusive: 2 pixels along each axis and 500 ms still make a double click,
    // while 3 pixels or 501 ms do not. A second press with an earlier time, here 5 ms back, does
    // not count either.
    const Case cases[] = {
        {0, 0, 100, true},  {2, -2, 500, true}, {3, 0, 100, false},
        {0, 3, 100, false}, {0, 0, 501, false}, {0, 0, -5, false},
    };
    for (const Case& c : cases) {
        // A fresh tracker for each row, since a press left over from the row before would change
        // the answer.
        DoubleClickTracker tracker;
        EXPECT_FALSE(tracker.press(100, 100, 1000));
        EXPECT_EQ(tracker.press(100 + c.dx, 100 + c.dy, 1000 + c.dt), c.isDouble)
            << c.dx << "," << c.dy << " after " << c.dt << " ms";
    }
    // Three quick presses: the third starts a new pair.
    DoubleClickTracker tracker;
    // Pressing at 0, 100, 200 and 300 ms gives no, yes, no, yes: a double click uses up both its
    // presses, so the third has nothing to pair with.
    EXPECT_FALSE(tracker.press(5, 5, 0));
    EXPECT_TRUE(tracker.press(5, 5, 100));
    EXPECT_FALSE(tracker.press(5, 5, 200));
    EXPECT_TRUE(tracker.press(5, 5, 300));
}
