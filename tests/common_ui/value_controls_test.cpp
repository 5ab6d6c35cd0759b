// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/value_controls.h"

#include "qt_app.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks the value controls on two levels: the free functions that convert between pixels and
// values, and the widgets that respond to mouse events and setters. The geometry tests need no
// application object, while the widget tests call test::application() first because Qt widgets
// cannot be built without one. Signal spies count how often a change is reported. Ranges with max
// == min come up repeatedly, since a plain division by the range would fail there.
TEST(GaugeGeometry, ValueAtXAndHandleAtValue) {
    struct Case {
        int x, width, min, max;
        std::optional<int> value;
    };
    // The handle travels width - 30 pixels, starting at x = 15. At width 130 and x = 65 that is 50
    // of 100 pixels, which gives 50 in 0..100 and 0 in -50..50. Positions outside the travel are
    // clamped to the ends.
    const std::vector<Case> cases = {
        {15, 130, 0, 100, 0},           {65, 130, 0, 100, 50}, {115, 130, 0, 100, 100},
        {400, 130, 0, 100, 100},        {0, 130, 0, 100, 0},   {65, 130, -50, 50, 0},
        {64, 130, 0, 100, 49},                              // truncated
        {65, 30, 0, 100, std::nullopt},                     // no room to drag
        {65, 10, 0, 100, std::nullopt}, {65, 130, 7, 7, 7}, // max == min
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaugeValueAt(c.x, c.width, c.min, c.max), c.value) << c.x << " " << c.width;

    EXPECT_EQ(gaugeHandleX(130, 50, 0, 100), 65);
    EXPECT_EQ(gaugeHandleX(130, 0, 0, 100), 15);
    EXPECT_EQ(gaugeHandleX(130, 100, 0, 100), 115);
    // An empty range puts the handle at the left end of its travel.
    EXPECT_EQ(gaugeHandleX(130, 5, 5, 5), 15);
}

TEST(GaugePick, TextDragAndHandlerValue) {
    test::application();
    TGaugePick gauge;
    gauge.resize(130, 30);
    gauge.setPrefix("Size");
    gauge.setSuffix("%");
    gauge.setScale(0.5f);
    gauge.setPosition(7);
    EXPECT_EQ(gauge.text(), QStringLiteral("Size 3.5%"));
    gauge.setScale(1.0f);
    EXPECT_EQ(gauge.text(), QStringLiteral("Size 7%"));
    gauge.setPosition(1000);
    // The setter clamps to the maximum, which is 100 here without having been set.
    EXPECT_EQ(gauge.position(), 100);

    QSignalSpy spy(&gauge, &TGaugePick::positionChange);
    QTest::mousePress(&gauge, Qt::LeftButton, {}, QPoint(65, 10));
    EXPECT_EQ(gauge.position(), 50);
    EXPECT_EQ(spy.count(), 1);
    // The handler's value is taken as it is.
    QObject::connect(&gauge, &TGaugePick::positionChange, [](int& value) { value = 500; });
    QTest::mouseMove(&gauge, QPoint(40, 10));
    // positionChange passes its value by reference, so a handler can replace it. x = 40 alone
    // would give 25; the 500 written by the handler is kept although it lies above the maximum.
    EXPECT_EQ(gauge.position(), 500);
    QTest::mouseRelease(&gauge, Qt::LeftButton, {}, QPoint(40, 10));

    // A 30-pixel gauge ignores drags.
    TGaugePick narrow;
    narrow.resize(30, 30);
    QTest::mousePress(&narrow, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(narrow.position(), 0);
}

TEST(TrackBarGeometry, PositionAtXAndThumb) {
    struct Case {
        int x, width, min, max, position;
    };
    // The thumb travels width - 12 pixels from x = 6. For x = 300 the offset 294 is cut to 206,
    // and 206 * 100 / 200 = 103, so callers must still limit the result. A width of 12 or less
    // leaves no travel and yields min.
    const std::vector<Case> cases = {
        {6, 212, 0, 100, 0},     {106, 212, 0, 100, 50}, {206, 212, 0, 100, 100},
        {300, 212, 0, 100, 103}, // clamped to width - 6, then by the setter
        {0, 212, 0, 100, 0},     {107, 212, 0, 100, 50}, {6, 12, 0, 100, 0},
        {50, 8, 3, 9, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackBarPositionAt(c.x, c.width, c.min, c.max), c.position)
            << c.x << " " << c.width;
    // The result is the thumb's left edge: travel offset 100, plus the margin of 6, minus half of
    // the 11-pixel thumb rounded down to 5.
    EXPECT_EQ(trackBarThumbX(212, 11, 50, 0, 100), 100 - 5 + 6);
    EXPECT_EQ(trackBarThumbX(212, 11, 4, 4, 4), -5 + 6); // max == min: left end
}

TEST(TrackBar32, DragStopsAtMaxAndBoundsStayOrdered) {
    test::application();
    TTrackBar32 bar;
    bar.resize(212, 40);
    QSignalSpy changed(&bar, &TTrackBar32::changed);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(106, 20));
    EXPECT_EQ(bar.position(), 50);
    QTest::mouseMove(&bar, QPoint(500, 20));
    EXPECT_EQ(bar.position(), 100);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(500, 20));
    // One change comes from the press and one from the move; the release adds none.
    EXPECT_EQ(changed.count(), 2);

    // Each bound stops at the other: min cannot pass max = 100, and max then cannot drop below min
    // = 100.
    bar.setMin(150);
    EXPECT_EQ(bar.min(), 100);
    bar.setMax(-5);
    EXPECT_EQ(bar.max(), 100);
    // Min has to go down first, otherwise setMax(0) would be held at 100. Lowering max then pulls
    // the position from 100 to 0.
    bar.setMin(0);
    bar.setMax(0);
    EXPECT_EQ(bar.position(), 0);
    bar.grab(); // paints with max == min
}

TEST(ProgressBarGeometry, FilledPart) {
    // The result is the right edge of the fill, so a value equal to the left edge 1 means nothing
    // is filled.
    EXPECT_EQ(progressBarFillRight(1, 101, 0, 0, 100), 1); // at min: no bar
    EXPECT_EQ(progressBarFillRight(1, 101, -5, 0, 100), 1);
    EXPECT_EQ(progressBarFillRight(1, 101, 50, 0, 100), 51);
    EXPECT_EQ(progressBarFillRight(1, 101, 100, 0, 100), 101);
    EXPECT_EQ(progressBarFillRight(1, 101, 250, 0, 100), 101); // never beyond
    EXPECT_EQ(progressBarFillRight(1, 101, 5, 5, 5), 1);       // max == min
}

TEST(G32ProgressBar, ChangeEvents) {
    test::application();
    TG32_ProgressBar bar;
    QSignalSpy change(&bar, &TG32_ProgressBar::progressChange);
    QSignalSpy exact(&bar, &TG32_ProgressBar::progressChangeExact);
    bar.setPosition(10);
    bar.setPosition(10);
    // Setting the same position again reports nothing.
    EXPECT_EQ(change.count(), 1);
    bar.setExactPosition(42.6);
    EXPECT_EQ(bar.position(), 43);
    ASSERT_EQ(exact.count(), 1);
    // The exact signal carries the unrounded value, while position() holds the rounded one.
    EXPECT_DOUBLE_EQ(exact[0][0].toDouble(), 42.6);
    bar.setExactPosition(42.5); // round half to even: 42
    EXPECT_EQ(bar.position(), 42);
}

TEST(LevelMeter, Segments) {
    EXPECT_TRUE(levelSegments(120, 50, 0).empty());
    EXPECT_TRUE(levelSegments(120, 0, 100).empty());
    // Width 125: inner run 2..122, span 120; marks at 82 (2/3) and 102 (5/6).
    const std::vector<LevelSegment> full = levelSegments(125, 100, 100);
    ASSERT_EQ(full.size(), 20u);
    const QRgb green = qRgb(0, 0x80, 0), yellow = qRgb(0xFF, 0xFF, 0), red = qRgb(0xFF, 0, 0);
    for (size_t i = 0; i < full.size(); ++i) {
        const int x = full[i].x;
        EXPECT_EQ(x, 2 + 6 * int(i));
        // The colour changes one segment after the segment that crosses a mark.
        const int previous = i == 0 ? 0 : full[i - 1].x;
        // Segments start every 6 pixels. The one at 80 crosses the mark at 82, so the one at 86 is
        // still green and 92 is the first yellow; likewise 98 crosses 102, 104 stays yellow and
        // 110 is the first red.
        const QRgb expected = i == 0 || previous <= 82 ? green : previous <= 102 ? yellow : red;
        EXPECT_EQ(full[i].colour, expected) << x;
    }
    // Half the level covers 60 of the 120 pixels, which is 10 segments.
    EXPECT_EQ(levelSegments(125, 50, 100).size(), 10u);
}

} // namespace
} // namespace sc
