// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/region_picker.h"

#include "common/ui/check_controls.h"
#include "recording_ui_support.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

// A desktop picture in which every pixel differs.
QImage screenPicture(int w = 400, int h = 300) {
    QImage img(w, h, QImage::Format_ARGB32);
    // Red follows x and green follows y, so a cut-out that is one pixel off does not match. The
    // alpha of 0x80 makes it visible whether the result was turned opaque.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF, 0x80));
    return img;
}

void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // The move is built by hand with the left button held and no button changed, which is how Qt
    // reports a drag in progress.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

TEST(RegionPicker, DraggedSelectionIsReturnedOpaque) {
    test::application();
    const QImage screen = screenPicture();
    // The screen rectangle starts at 0,0 and has the picture's size, so widget points and picture
    // pixels are the same numbers.
    TTakeShotForm form(screen, QRect(0, 0, 400, 300));
    form.show();
    // A click without dragging leaves no selection.
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(50, 60));
    EXPECT_FALSE(form.hasSelection());
    drag(&form, QPoint(50, 60), QPoint(150, 110));
    ASSERT_TRUE(form.hasSelection());
    // The end point is exclusive: 150 - 50 gives a width of 100 and 110 - 60 a height of 50.
    EXPECT_EQ(form.selection(), QRect(50, 60, 100, 50));
    EXPECT_TRUE(form.okButton()->isEnabled());
    // Moving it by its inside.
    drag(&form, QPoint(100, 80), QPoint(110, 90));
    EXPECT_EQ(form.selection(), QRect(60, 70, 100, 50));
    // exec() blocks, so the click is queued first and runs inside its event loop.
    QTimer::singleShot(0, &form, [&] { form.okButton()->click(); });
    ASSERT_TRUE(form.exec());
    // The expected picture is cut at the moved selection and gets full alpha, since 0x80 | 0xFF is
    // 0xFF.
    QImage expected = screen.copy(60, 70, 100, 50);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            expected.setPixel(x, y, expected.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(form.result(), expected);
}

TEST(RegionPicker, SmallSelectionKeepsOkDisabled) {
    test::application();
    TTakeShotForm form(screenPicture(), QRect(0, 0, 400, 300));
    form.show();
    // This gives 9 by 50: a selection exists, but its narrow side alone is enough to keep OK
    // disabled.
    drag(&form, QPoint(10, 10), QPoint(19, 60));
    ASSERT_TRUE(form.hasSelection());
    EXPECT_FALSE(form.okButton()->isEnabled());
    // Called directly, past the disabled button, to show that ok() itself refuses a selection this
    // small.
    form.ok();
    EXPECT_TRUE(form.result().isNull());
}

TEST(RegionPicker, FixedSizeOnlyMovesAndStaysInside) {
    test::application();
    TTakeShotForm form(screenPicture(), QRect(0, 0, 400, 300), QSize(100, 80));
    form.show();
    EXPECT_TRUE(form.hasSelection());
    EXPECT_FALSE(form.resizable());
    // Centred on the screen: (400 - 100) / 2 = 150 and (300 - 80) / 2 = 110.
    EXPECT_EQ(form.selection(), QRect(150, 110, 100, 80));
    // A press on its edge moves it rather than resizing it.
    drag(&form, QPoint(151, 150), QPoint(-400, 500));
    // The drag asks for x 150 - 551 = -401 and y 110 + 350 = 460. These are held to 0 and to 300 -
    // 80 = 220, with the size unchanged.
    EXPECT_EQ(form.selection(), QRect(0, 220, 100, 80));
}

TEST(RegionPicker, FixedSizeLargerThanTheScreenGivesNoSelection) {
    test::application();
    // Only the width is too large, 500 against 400; one side that does not fit is enough.
    TTakeShotForm form(screenPicture(), QRect(0, 0, 400, 300), QSize(500, 80));
    EXPECT_FALSE(form.hasSelection());
    EXPECT_FALSE(form.okButton()->isEnabled());
}

TEST(RegionPicker, EscapeCancels) {
    test::application();
    TTakeShotForm form(screenPicture(), QRect(0, 0, 400, 300));
    form.show();
    drag(&form, QPoint(50, 60), QPoint(150, 110));
    QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_FALSE(form.exec());
}

TEST(RegionPicker, ShowsTheScreenGreyAndDarker) {
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgb(255, 255, 255));
    img.setPixel(1, 0, qRgb(20, 20, 20));
    img.setPixel(2, 0, qRgb(255, 0, 0));
    const QImage g = TTakeShotForm::greyedAndDarkened(img);
    // Grey keeps its intensity and then loses 70: 255 gives 185, while 20 would give -50 and stops
    // at 0.
    EXPECT_EQ(g.pixel(0, 0), qRgb(185, 185, 185));
    EXPECT_EQ(g.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(g.pixel(2, 0), qRgb(0, 0, 0)); // intensity 60 minus 70
}

} // namespace
} // namespace sc
