// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/size_pair_edit.h"

#include "../common_ui/qt_app.h"

#include <QAction>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Sets pairs of sides on an edit made for 640 x 480 and checks the aspect rule, the limits of 10
// and 5000, the reset and the presets. For 12 wide the height would be 9; it is held at 10, and
// the width follows to 13. For 4000 high the width stops at 5000, and the height follows to 3750.
TEST(SizePairEdit, TheAspectFollowsTheLeadingSideWithinTheLimits) {
    test::application();
    TSizePairEdit edit(QSize(640, 480), QStringLiteral("Reset To Movie Size"));
    const struct {
        QSize typed;
        bool fromHeight;
        QSize expected;
    } cases[] = {
        {{800, 100}, false, {800, 600}},
        {{100, 300}, true, {400, 300}},
        // The derived side is held at its limit and the typed side follows it.
        {{12, 100}, false, {13, 10}},
        {{100, 4000}, true, {5000, 3750}},
    };
    for (const auto& c : cases) {
        edit.setValue(c.typed);
        edit.keepAspect(c.fromHeight);
        EXPECT_EQ(edit.value(), c.expected) << c.typed.width() << "x" << c.typed.height();
    }
}

TEST(SizePairEdit, ResetPresetsAndLimits) {
    test::application();
    TSizePairEdit edit(QSize(640, 480), QStringLiteral("Reset To Movie Size"));
    // Setting a value limits each side by itself and does not apply the aspect.
    edit.setValue({2, 90000});
    EXPECT_EQ(edit.value(), QSize(10, 5000));
    edit.resetButton()->click();
    EXPECT_EQ(edit.value(), QSize(640, 480));
    const QList<QAction*> presets = edit.presetButton()->menu()->actions();
    ASSERT_EQ(presets.size(), 7);
    EXPECT_EQ(presets.last()->text(), "1280 x 720 - HD");
    presets.last()->trigger();
    EXPECT_EQ(edit.value(), QSize(1280, 720));
    // The buttons show only while the sides can be edited.
    edit.setAdjustable(false);
    // isHidden() reads the button's own flag, so it works although the edit is never shown.
    EXPECT_FALSE(edit.widthEdit()->isEnabled());
    EXPECT_TRUE(edit.aspectButton()->isHidden());
    EXPECT_EQ(edit.aspectButton()->focusPolicy(), Qt::NoFocus);
}

} // namespace
} // namespace sc
