// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/dialog_style.h"

#include "qt_app.h"

#include <QDialog>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace sc {
namespace {

std::vector<QRect> strips(const QWidget& form) {
    std::vector<QRect> rects;
    for (const QWidget* w : form.findChildren<QWidget*>(QStringLiteral("scDialogStrip")))
        rects.push_back(w->geometry());
    return rects;
}

// The band (4 pixels) and the border (2 pixels) of the newer look lie along
// the edges of the grown form.
TEST(DialogStyle, TheBandAndTheBorderLieAlongTheEdges) {
    test::application();
    QWidget owner;
    QDialog form(&owner);
    form.resize(200, 100);
    styleDialogForm(&form, true);
    ASSERT_EQ(form.size(), QSize(204, 106));
    const std::vector<QRect> expected = {
        {0, 0, 204, 4}, {0, 0, 2, 106}, {202, 0, 2, 106}, {0, 104, 204, 2}};
    EXPECT_EQ(strips(form), expected);
}

// A laid-out form that was never sized has only a widget's default size
// (100 x 30 with an owner); it takes the size of its content instead, and
// follows its content when that grows later.
TEST(DialogStyle, ALaidOutFormTakesTheSizeOfItsContent) {
    test::application();
    QWidget owner;
    QDialog form(&owner);
    auto* layout = new QVBoxLayout(&form);
    auto* content = new QWidget(&form);
    content->setMinimumSize(300, 200);
    layout->addWidget(content);
    styleDialogForm(&form, true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), form.sizeHint());
    EXPECT_GE(form.width(), 304);
    EXPECT_GE(form.height(), 206);
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const QMargins m = layout->contentsMargins();
    EXPECT_GE(content->x(), m.left());
    EXPECT_GE(content->y(), 4);
    EXPECT_TRUE(form.rect().contains(content->geometry()));

    auto* more = new QWidget(&form);
    more->setMinimumSize(300, 120);
    layout->addWidget(more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.height() >= 206 + 120; }, 2000));
    EXPECT_TRUE(form.rect().contains(more->geometry()));
    const std::vector<QRect> expected = {{0, 0, form.width(), 4},
                                         {0, 0, 2, form.height()},
                                         {form.width() - 2, 0, 2, form.height()},
                                         {0, form.height() - 2, form.width(), 2}};
    EXPECT_EQ(strips(form), expected);
}

} // namespace
} // namespace sc
