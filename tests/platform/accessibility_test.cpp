// SPDX-License-Identifier: GPL-3.0-or-later
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include "accessible_window_process.h"
#include "platform/accessibility.h"
#include "x11_test_support.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sc;
using sc::test::TestWindow;
using sc::test::waitUntil;

// The button lives in another process because the service does not describe windows of its own
// program. The point under test is the button's centre as that process reports it.
TEST(AccessibilityX11, NamesTheButtonUnderAPoint) {
    if (!test::inPrivateSession())
        GTEST_SKIP() << "needs the private X session with its accessibility bus";
    test::AccessibleWindowProcess process;
    ASSERT_TRUE(process.start());
    QRect button, edit;
    // Blocks until the window prints its READY line, which it does once three polls in a row have
    // found the button in the same place.
    ASSERT_TRUE(process.readControls(button, edit));

    auto service = makeAtspiAccessibility();
    ASSERT_TRUE(service);
    AccessibleElement element;
    // The application registers on the bus a moment after it shows.
    ASSERT_TRUE(waitUntil(
        [&] { return service->elementAt(button.center(), element) && element.name == "Press Me"; },
        5000))
        << "last name read: " << element.name;
    EXPECT_EQ(element.role, role::PushButton);
    EXPECT_TRUE(element.location.contains(button.center()));
    EXPECT_TRUE(element.state & state::Focusable);
    EXPECT_FALSE(element.state & state::Unavailable);

    // The line edit is a text with the name it was given.
    ASSERT_TRUE(service->elementAt(edit.center(), element));
    EXPECT_EQ(element.role, role::Text);
    EXPECT_EQ(element.name, "Your name");

    // A window of this program over the button hides it: our own windows
    // are never described.
    {
        // Reaches 5 pixels past the button on every side, so the queried centre lies well within
        // the cover.
        TestWindow cover(button.x() - 5, button.y() - 5, button.width() + 10, button.height() + 10,
                         true);
        // A long, because Xlib takes property data of format 32 as an array of longs whatever
        // their size.
        const long pid = getpid();
        cover.setProperty("_NET_WM_PID", "CARDINAL", 32, &pid, 1);
        ASSERT_TRUE(cover.show());
        // The element still holds the line edit's values. After a reset, the role -1 below shows
        // that the failed query filled nothing in.
        element = AccessibleElement();
        EXPECT_FALSE(service->elementAt(button.center(), element));
        EXPECT_EQ(element.role, -1);
    }

    // An application that stops answering makes the query fail in time
    // instead of blocking, and later queries work once it answers again.
    ASSERT_EQ(kill(process.pid(), SIGSTOP), 0);
    const auto before = std::chrono::steady_clock::now();
    // The limit is 300 ms and the check below allows 1000, which leaves room for a slow machine.
    // Both checks are EXPECTs, so a failure still goes on to SIGCONT and does not leave the
    // process stopped.
    EXPECT_FALSE(service->elementAt(button.center(), element, 300));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    ASSERT_EQ(kill(process.pid(), SIGCONT), 0);
    EXPECT_TRUE(waitUntil(
        [&] { return service->elementAt(button.center(), element) && element.name == "Press Me"; },
        5000));
}

// The expected values are a stored numbering, so a changed mapping would alter the meaning of data
// already saved.
TEST(Accessibility, RolesAndStatesInTheStoredNumbering) {
    const std::pair<int, int> roles[] = {
        {ATSPI_ROLE_PUSH_BUTTON, role::PushButton},
        {ATSPI_ROLE_LINK, role::Link},
        {ATSPI_ROLE_ENTRY, role::Text},
        {ATSPI_ROLE_MENU_ITEM, role::MenuItem},
        {ATSPI_ROLE_CHECK_BOX, role::CheckButton},
        {ATSPI_ROLE_RADIO_BUTTON, role::RadioButton},
        {ATSPI_ROLE_COMBO_BOX, role::ComboBox},
        {ATSPI_ROLE_LIST_ITEM, role::ListItem},
        {ATSPI_ROLE_PAGE_TAB, role::PageTab},
        {ATSPI_ROLE_TREE_ITEM, role::OutlineItem},
        {ATSPI_ROLE_TITLE_BAR, role::TitleBar},
        {ATSPI_ROLE_UNKNOWN, role::NoRole},
        {ATSPI_ROLE_FILLER, role::Client},
    };
    for (const auto& [atspi, expected] : roles)
        EXPECT_EQ(roleFromAtspi(atspi), expected) << "AT-SPI role " << atspi;

    // Builds a state set the way AT-SPI packs it, one bit per enum value. The 1 is widened before
    // the shift because the enum has more than 32 values.
    const auto bits = [](std::initializer_list<AtspiStateType> types) {
        uint64_t b = 0;
        for (AtspiStateType t : types)
            b |= uint64_t(1) << t;
        return b;
    };
    // The states of an ordinary usable control. They map to 0 for a button, so each case below
    // shows the effect of the one thing it adds or leaves out.
    const uint64_t shown = bits(
        {ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING});
    EXPECT_EQ(stateFromAtspi(shown, ATSPI_ROLE_PUSH_BUTTON), 0);
    EXPECT_EQ(
        stateFromAtspi(bits({ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING}), ATSPI_ROLE_PUSH_BUTTON),
        state::Unavailable);
    EXPECT_EQ(stateFromAtspi(shown | bits({ATSPI_STATE_CHECKED}), ATSPI_ROLE_CHECK_BOX),
              state::Checked);
    // The same CHECKED bit reads as pressed on a toggle button and as checked on a check box,
    // which is why the role is passed along.
    EXPECT_EQ(stateFromAtspi(shown | bits({ATSPI_STATE_CHECKED}), ATSPI_ROLE_TOGGLE_BUTTON),
              state::Pressed);
    EXPECT_EQ(stateFromAtspi(shown, ATSPI_ROLE_LINK), state::Linked);
    // Read-only comes from a missing bit: the entry lacks EDITABLE here, and the next case adds it
    // and loses the flag.
    EXPECT_EQ(stateFromAtspi(shown, ATSPI_ROLE_ENTRY), state::ReadOnly);
    EXPECT_EQ(
        stateFromAtspi(shown | bits({ATSPI_STATE_EDITABLE, ATSPI_STATE_FOCUSED}), ATSPI_ROLE_ENTRY),
        state::Focused);
    // SENSITIVE is missing too, yet only Invisible is reported, so ENABLED alone is enough to
    // avoid Unavailable.
    EXPECT_EQ(stateFromAtspi(bits({ATSPI_STATE_ENABLED}), ATSPI_ROLE_PUSH_BUTTON),
              state::Invisible);
    // Collapsed also follows from a missing bit: the item can expand but does not carry EXPANDED.
    EXPECT_EQ(stateFromAtspi(shown | bits({ATSPI_STATE_EXPANDABLE}), ATSPI_ROLE_TREE_ITEM),
              state::Collapsed);
}

TEST(Accessibility, NoneFindsNothing) {
    auto none = makeNoneAccessibility();
    AccessibleElement element;
    EXPECT_FALSE(none->elementAt(QPoint(1, 1), element));
    EXPECT_EQ(element.role, -1);
}
