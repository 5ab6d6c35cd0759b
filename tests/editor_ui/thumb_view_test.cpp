// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/thumb_view.h"

#include "common/ui/translator.h"
#include "objects_test_support.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks the thumbnail browser from its arithmetic up to its painted pixels. The first tests call
// the free functions for grid, label, size text and fitted size with plain numbers. The others
// build a shown view through BrowserView, send it mouse and key events and read back the
// selection, the signals, the scroll bar or a grabbed image. Points aimed at cells rely on the
// fixed width of 469 pixels, which gives five columns and a left margin of 24.
TEST(ThumbGrid, ColumnsAndMarginFollowTheViewWidth) {
    struct Case {
        int viewWidth, thumb, space, columns, margin;
    };
    // The expected margins are half of what the row and a further 16 pixels leave of the view
    // width, rounded down: 5 cells of 80 with 4 gaps of 1 make 404, and (469 - 404 - 16) / 2 = 24.
    // A view narrower than a cell still gets one column, so its margin turns negative: (100 - 150
    // - 16) / 2 = -33.
    for (const Case c : {Case{469, 80, 1, 5, 24}, Case{100, 150, 12, 1, -33},
                         Case{500, 150, 12, 3, 5}, Case{1000, 150, 12, 6, 12}}) {
        const ThumbGrid g = thumbGrid(c.viewWidth, c.thumb, c.space);
        EXPECT_EQ(g.columns, c.columns) << c.viewWidth;
        EXPECT_EQ(g.margin, c.margin) << c.viewWidth;
    }
}

TEST(ThumbLabel, ALongLineEndsWithDotsAndKeepsWhatFits) {
    test::ensureWidgetsApplication();
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString line = QStringLiteral("a very long picture name that cannot fit.png");
    const int width = 80;
    const QString cut = shortenThumbLine(line, fm, width);
    ASSERT_TRUE(cut.endsWith(QStringLiteral("...")));
    const int kept = int(cut.length()) - 3;
    EXPECT_LE(fm.horizontalAdvance(cut), width);
    // One more character before the dots would overflow, so the cut keeps as much of the line as
    // fits.
    EXPECT_GT(fm.horizontalAdvance(line.left(kept + 1) + QStringLiteral("...")), width);
    EXPECT_EQ(shortenThumbLine(QStringLiteral("ok.png"), fm, width), QStringLiteral("ok.png"));
}

TEST(ThumbSizes, SizeTextsAndFittedPictures) {
    EXPECT_EQ(formatSizeText(0), QString());
    EXPECT_EQ(formatSizeText(12345), QStringLiteral("12,3 KB"));
    // The unit is chosen before rounding: 999,999 is under a million, so it stays in KB, and
    // 999.999 rounds up to 1000,0.
    EXPECT_EQ(formatSizeText(999999), QStringLiteral("1000,0 KB"));
    EXPECT_EQ(formatSizeText(2500000), QStringLiteral("2,5 MB"));
    EXPECT_EQ(formatSizeText(3200000000LL), QStringLiteral("3,2 GB"));
    EXPECT_EQ(fitThumbSize(240, 60, 120), QSize(120, 30));
    EXPECT_EQ(fitThumbSize(60, 240, 120), QSize(30, 120));
    // Scaled to a width of 120 the height would be 0.12; it is raised to 1 so that the picture
    // does not vanish.
    EXPECT_EQ(fitThumbSize(1000, 1, 120), QSize(120, 1));
    EXPECT_EQ(fitThumbSize(100, 80, 120), QSize(100, 80));
    EXPECT_EQ(fitThumbSize(0, 80, 120), QSize(0, 0));
}

struct BrowserView {
    TThumbView view;
    explicit BrowserView(int cells, bool multi = true) {
        view.thumbWidth = view.thumbHeight = 80;
        view.thumbSpace = 1;
        view.multiSelect = multi;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(469, 200);
        for (int i = 0; i < cells; ++i)
            view.addThumb(QStringLiteral("pic%1.png").arg(i));
        view.show();
    }
    QPoint centre(int i) const { return view.cellRect(i).center(); }
    void click(int i, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, centre(i));
    }
    QList<int> selected() const { return view.selectedThumbs(); }
};

TEST(ThumbView, NarrowViewShowsOneColumnAndCellsKeepTheirPlaces) {
    test::ensureWidgetsApplication();
    BrowserView b(12);
    EXPECT_EQ(b.view.grid().columns, 5);
    EXPECT_EQ(b.view.cellRect(6), QRect(24 + 81, 10 + 81, 80, 80));
    EXPECT_EQ(b.view.thumbAt(b.centre(6)), 6);
    // Cell 0 covers x from 24 to 103 and cell 1 starts at 105, so x = 104 falls in the gap and
    // hits no cell.
    EXPECT_EQ(b.view.thumbAt(QPoint(24 + 80, 20)), -1);
    b.view.resize(60, 200);
    EXPECT_EQ(b.view.grid().columns, 1);
}

TEST(ThumbView, ClicksSelectWithControlAndShift) {
    test::ensureWidgetsApplication();
    BrowserView b(12);
    QSignalSpy picked(&b.view, &TThumbView::selectThumb);
    b.click(2);
    EXPECT_EQ(b.selected(), QList<int>({2}));
    b.click(8, Qt::ControlModifier);
    EXPECT_EQ(b.selected(), QList<int>({2, 8}));
    b.click(8, Qt::ControlModifier);
    b.click(6, Qt::ShiftModifier);
    EXPECT_EQ(b.selected(), QList<int>({2, 3, 4, 5, 6}));
    // The run 2 to 6 stays and grows down to 0; a range counted from cell 2 alone would have given
    // 0 to 2.
    b.click(0, Qt::ShiftModifier);
    EXPECT_EQ(b.selected(), QList<int>({0, 1, 2, 3, 4, 5, 6}));
    b.click(4);
    EXPECT_EQ(b.selected(), QList<int>({4}));
    // One signal for each of the six clicks so far, including the one that deselected cell 8.
    EXPECT_EQ(picked.count(), 6);
    // A release on empty space deselects all.
    QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, QPoint(5, 190));
    EXPECT_TRUE(b.selected().isEmpty());
    QTest::keyClick(&b.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(b.selected().size(), 12);
}

TEST(ThumbView, SingleSelectionIgnoresModifiers) {
    test::ensureWidgetsApplication();
    BrowserView b(6, false);
    b.click(1);
    b.click(3, Qt::ControlModifier);
    b.click(5, Qt::ShiftModifier);
    EXPECT_EQ(b.selected(), QList<int>({5}));
    QTest::mouseClick(b.view.viewport(), Qt::RightButton, {}, b.centre(2));
    EXPECT_EQ(b.selected(), QList<int>({2}));
}

TEST(ThumbView, QuickSecondReleaseIsADoubleClickAndAMoveADrag) {
    test::ensureWidgetsApplication();
    BrowserView b(6);
    QSignalSpy doubled(&b.view, &TThumbView::thumbDoubleClicked);
    QSignalSpy dragged(&b.view, &TThumbView::dragThumb);
    b.click(1);
    b.click(1);
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.first().first().toInt(), 1);
    // The pause parts the third click from the second, so the number of double clicks stays at 1.
    QTest::qWait(500);
    b.click(1);
    EXPECT_EQ(doubled.count(), 1);

    QTest::mousePress(b.view.viewport(), Qt::LeftButton, {}, b.centre(3));
    // Five pixels each way is still too little for a drag. The move to 12 pixels starts it, and
    // the further move to 20 adds no second signal.
    QTest::mouseMove(b.view.viewport(), b.centre(3) + QPoint(5, 5));
    EXPECT_EQ(dragged.count(), 0);
    QTest::mouseMove(b.view.viewport(), b.centre(3) + QPoint(12, 0));
    QTest::mouseMove(b.view.viewport(), b.centre(3) + QPoint(20, 0));
    QTest::mouseRelease(b.view.viewport(), Qt::LeftButton, {}, b.centre(3) + QPoint(20, 0));
    ASSERT_EQ(dragged.count(), 1);
    EXPECT_EQ(dragged.first().first().toInt(), 3);
}

TEST(ThumbView, BandSelectsTheBlockBetweenItsCorners) {
    test::ensureWidgetsApplication();
    BrowserView b(12);
    const QPoint start(10, 5);
    QTest::mousePress(b.view.viewport(), Qt::LeftButton, {}, start);
    const QPoint end = b.view.cellRect(7).topLeft() + QPoint(10, 10);
    QTest::mouseMove(b.view.viewport(), end);
    // The band runs from the left margin to column 2 of the second row. Cells 3 and 4 lie between
    // 0 and 7 in number but outside that block, so they stay out.
    EXPECT_EQ(b.selected(), QList<int>({0, 1, 2, 5, 6, 7}));
    QTest::mouseRelease(b.view.viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(b.selected(), QList<int>({0, 1, 2, 5, 6, 7}));
}

TEST(ThumbView, BandBelowTheViewScrollsInTenPixelSteps) {
    test::ensureWidgetsApplication();
    BrowserView b(40);
    QScrollBar* bar = b.view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 30);
    QTest::mousePress(b.view.viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseMove(b.view.viewport(), QPoint(100, 100));
    QTest::mouseMove(b.view.viewport(), QPoint(100, b.view.viewport()->height() + 5));
    EXPECT_TRUE(b.view.autoScrolling());
    // The wait runs the event loop, which the delayed step needs. One move below the view gives
    // one step of 10 and then scrolling stops; the next move there brings the next step, to 20.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 10; }, 5000));
    EXPECT_FALSE(b.view.autoScrolling());
    QTest::mouseMove(b.view.viewport(), QPoint(100, b.view.viewport()->height() + 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 20; }, 5000));
    QTest::mouseRelease(b.view.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
}

struct Upper : Translator {
    QString translate(const QString& key) const override { return key.toUpper(); }
};

TEST(ThumbView, PaintsCaptionsAndTheSelectionFrame) {
    test::ensureWidgetsApplication();
    BrowserView b(3);
    Upper upper;
    b.view.setTranslator(&upper);
    QImage red(30, 30, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    b.view.thumb(1).picture = red;
    b.view.thumb(1).text = QStringLiteral("flower.png\r30x30");
    b.view.thumbChanged(1);
    b.click(1);
    // Cell coordinates serve as pixel indexes of the grabbed image below, which holds at a device
    // pixel ratio of 1.
    const QImage shot = b.view.viewport()->grab().toImage();
    const QRect cell = b.view.cellRect(1);
    EXPECT_EQ(QColor(shot.pixel(cell.center().x(), cell.top() + 8 + 25)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 1, cell.top() + 1)),
              b.view.palette().color(QPalette::Highlight));
}

} // namespace
} // namespace sc
