// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/gradient_presets.h"

#include "qt_test_app.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// A pick inside a cell succeeds, calls onChosen and leaves two differing colours, the first the
// lighter; the count of one also shows that the earlier miss called nothing.
TEST(GradientsPage, AClickPicksTheCellsTopAndBottomColours) {
    test::ensureWidgetsApplication();
    TGradientsFrame page;
    int chosen = 0;
    page.onChosen = [&] { ++chosen; };
    EXPECT_FALSE(page.pick(QPoint(200, 10))) << "beyond the fourth column";
    ASSERT_TRUE(page.pick(QPoint(60, 110)));
    EXPECT_EQ(chosen, 1);
    EXPECT_NE(page.firstColour(), page.secondColour());
    EXPECT_GT(page.firstColour().lightness(), page.secondColour().lightness());
}

} // namespace
} // namespace sc
