// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foreign_caret.h"

#include "accessible_window_process.h"
#include "x11_test_support.h"

#include <gtest/gtest.h>

using namespace sc;

TEST(ForeignCaret, NoneHasNoCaret) {
    QPoint point(3, 4);
    EXPECT_FALSE(makeNoneForeignCaret()->caretPosition(point));
    EXPECT_EQ(point, QPoint(3, 4));
}

// The caret of another application's focused text field, through the
// accessibility bus of the private session.
TEST(ForeignCaretX11, FollowsTheCaretOfTheFocusedField) {
    if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
        GTEST_SKIP() << "needs the private X session with its accessibility bus and xdotool";
    test::AccessibleWindowProcess process;
    ASSERT_TRUE(process.start());
    QRect button, edit;
    ASSERT_TRUE(process.readControls(button, edit));
    // The process-wide source is the accessibility service.
    ForeignCaret& caret = foreignCaret();

    // The button has the focus: it has no caret.
    QPoint at(-1, -1);
    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", std::to_string(button.center().x()),
                                std::to_string(button.center().y()), "click", "1"}),
              0);
    EXPECT_FALSE(test::waitUntil([&] { return caret.caretPosition(at); }, 1500));

    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", std::to_string(edit.center().x()),
                                std::to_string(edit.center().y()), "click", "1"}),
              0);
    // Where the field draws its text cursor: the middle of its cursor rectangle.
    const auto drawnCaret = [&](QPoint& drawn) {
        QRect cursor;
        if (!process.readCaret(cursor))
            return false;
        drawn = QPoint(cursor.center().x(), cursor.top());
        return true;
    };
    // An empty field: the caret at the start of the text.
    QPoint drawn;
    ASSERT_TRUE(test::waitUntil([&] { return caret.caretPosition(at); }, 5000));
    ASSERT_TRUE(drawnCaret(drawn));
    EXPECT_TRUE(edit.contains(at)) << at.x() << "," << at.y();
    // The field's own accessibility report and its drawing differ by a few
    // pixels; the caret follows the report.
    EXPECT_LE(std::abs(at.x() - drawn.x()), 6) << at.x() << " vs " << drawn.x();
    EXPECT_LE(std::abs(at.y() - drawn.y()), 6) << at.y() << " vs " << drawn.y();

    for (const char* typed : {"abc", "defgh"}) {
        SCOPED_TRACE(typed);
        const QPoint before = at, drawnBefore = drawn;
        ASSERT_EQ(test::runProgram({"xdotool", "type", "--delay", "20", typed}), 0);
        ASSERT_TRUE(drawnCaret(drawn));
        // The caret moves with the typing as far as the drawn cursor does.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return caret.caretPosition(at) &&
                       std::abs((at.x() - before.x()) - (drawn.x() - drawnBefore.x())) <= 2;
            },
            5000))
            << at.x() << " from " << before.x() << ", drawn " << drawn.x() << " from "
            << drawnBefore.x();
        EXPECT_GT(at.x(), before.x());
        EXPECT_EQ(at.y(), before.y());
    }
}
