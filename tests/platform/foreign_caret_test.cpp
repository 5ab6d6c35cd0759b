// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foreign_caret.h"

#include <gtest/gtest.h>

using namespace sc;

TEST(ForeignCaret, NoneHasNoCaret) {
    QPoint point(3, 4);
    EXPECT_FALSE(makeNoneForeignCaret()->caretPosition(point));
    EXPECT_FALSE(getForeignCaretPos(point));
    EXPECT_EQ(point, QPoint(3, 4));
}
