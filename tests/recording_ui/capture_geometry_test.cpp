// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/capture_geometry.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks the arithmetic behind the capture frame and the region picker with literal rectangles,
// without making a window. The frame tests share this desktop and one layout: the frame's bounds
// lie 2 pixels outside the captured area on each side, and a status bar adds 27 pixels above or
// below. The picker tests work on a selection inside a picture, where the far edges are x + width
// and y + height. Many cases sit one pixel to either side of a limit, so a changed comparison
// shows up at once.
const QRect kDesk(0, 0, 1920, 1080);

TEST(CaptureGeometry, CaptureRectFollowsTheStatusBar) {
    // The 2 pixel border gives 98 = 100 - 2 and 644 = 640 + 2 * 2.
    const QRect bounds(98, 98, 644, 484); // a 640 x 480 area at 100, 100
    EXPECT_EQ(captureRectFor(bounds, StatusPlace::Hidden), QRect(100, 100, 640, 480));
    // The bar makes the bounds 27 pixels taller at the bottom, and the captured area must not move
    // or grow with it.
    EXPECT_EQ(captureRectFor(bounds.adjusted(0, 0, 0, 27), StatusPlace::Bottom),
              QRect(100, 100, 640, 480));
    // With the bar on top the bounds start at 98 - 27 = 71, so 27 + 2 pixels are skipped to get
    // back to 100.
    EXPECT_EQ(captureRectFor(bounds.adjusted(0, -27, 0, 0), StatusPlace::Top),
              QRect(100, 100, 640, 480));
}

// Below needs bottom + 27 to stay under 1080: a frame at y 752 ends at 1052 and reaches 1079,
// which fits, while y 753 reaches 1080 and does not. Above needs a top greater than 27, so 28
// gives Top and 27 gives Hidden.
TEST(CaptureGeometry, StatusBarGoesBelowElseAboveElseNowhere) {
    struct Case {
        QRect bounds;
        StatusPlace place;
    } cases[] = {
        {QRect(100, 100, 400, 300), StatusPlace::Bottom},
        // bottom + 27 reaches the desktop's bottom edge: on top.
        {QRect(100, 1080 - 300 - 27, 400, 300), StatusPlace::Top},
        {QRect(100, 1080 - 300 - 26, 400, 300), StatusPlace::Top},
        {QRect(100, 1080 - 300 - 28, 400, 300), StatusPlace::Bottom},
        // No room on either side.
        {QRect(-2, -2, 1924, 1084), StatusPlace::Hidden},
        {QRect(0, 27, 400, 1080 - 27), StatusPlace::Hidden},
        {QRect(0, 28, 400, 1080 - 28), StatusPlace::Top},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusPlaceFor(c.bounds, kDesk), c.place) << c.bounds.y();
}

// A corner needs the point near both edges: (5, 5) is TopLeft, but (11, 2) is already past the
// corner along the top and counts as Top. (2, 11) is the same case down the left side.
TEST(CaptureGeometry, HitTestCornersWinOverEdges) {
    const int w = 400, h = 300;
    struct Case {
        int x, y;
        FrameHit hit;
    } cases[] = {
        {200, 150, FrameHit::Caption},     {1, 150, FrameHit::Left},
        {200, 2, FrameHit::Top},           {5, 5, FrameHit::TopLeft},
        {398, 150, FrameHit::Right},       {200, 298, FrameHit::Bottom},
        {395, 295, FrameHit::BottomRight}, {395, 5, FrameHit::TopRight},
        {5, 295, FrameHit::BottomLeft},    {11, 2, FrameHit::Top},
        {2, 11, FrameHit::Left},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captureHitTest(c.x, c.y, w, h), c.hit) << c.x << "," << c.y;
}

TEST(CaptureGeometry, RegionHasAHoleAndKeepsPanelAndGrips) {
    const QRect panel(3, 3, 300, 84);
    // The last two arguments switch the panel and the resize grips on. The border is 2 pixels
    // wide, so x = 1 belongs to the region and x = 2 is already the hole.
    const QRegion r = captureRegion(QSize(644, 484), StatusPlace::Hidden, panel, true, true);
    EXPECT_TRUE(r.contains(QPoint(0, 0)));
    EXPECT_TRUE(r.contains(QPoint(1, 200)));
    EXPECT_FALSE(r.contains(QPoint(2, 200)));
    EXPECT_FALSE(r.contains(QPoint(400, 300))); // the capture area is a hole
    EXPECT_TRUE(r.contains(QPoint(100, 50)));   // the panel
    EXPECT_TRUE(r.contains(QPoint(640, 480)));  // bottom-right grip
    EXPECT_TRUE(r.contains(QPoint(5, 480)));    // bottom-left grip
    // The point (640, 480) lies inside the captured area, whose border starts at 642, so only the
    // grip can cover it. Without grips it falls into the hole.
    const QRegion locked = captureRegion(QSize(644, 484), StatusPlace::Hidden, panel, true, false);
    EXPECT_FALSE(locked.contains(QPoint(640, 480)));
    // While recording: no panel, the status bar at the bottom stays.
    const QRegion rec = captureRegion(QSize(644, 511), StatusPlace::Bottom, panel, false, false);
    // The height 511 is 484 plus the 27 pixels of the bar, so y = 500 hits the bar and y = 400 the
    // hole. The panel rectangle is still passed but no longer counts.
    EXPECT_FALSE(rec.contains(QPoint(100, 50)));
    EXPECT_TRUE(rec.contains(QPoint(300, 500)));
    EXPECT_FALSE(rec.contains(QPoint(300, 400)));
}

TEST(CaptureGeometry, TypedSidesAreClamped) {
    EXPECT_EQ(clampTypedSide(50, 300, 1920), 300);
    EXPECT_EQ(clampTypedSide(9999, 300, 1920), 1920);
    EXPECT_EQ(clampTypedSide(800, 300, 1920), 800);
}

// The captured area is moved onto the desktop first and the border added afterwards: x becomes
// 1920 - 640 = 1280 and y 1080 - 480 = 600, so the bounds start at 1278, 598.
TEST(CaptureGeometry, AreaStaysOnTheDesktop) {
    // A preset larger than the space right of the frame moves back on.
    EXPECT_EQ(boundsForCaptureArea(QRect(1500, 900, 640, 480), kDesk), QRect(1278, 598, 644, 484));
    // Only the captured area has to stay on the desktop. The border may hang over by its 2 pixels,
    // hence -2.
    EXPECT_EQ(boundsForCaptureArea(QRect(-50, -10, 640, 480), kDesk), QRect(-2, -2, 644, 484));
    // An area larger than the desktop is cut to 1920 x 1080 before the border is added.
    EXPECT_EQ(boundsForCaptureArea(QRect(0, 0, 4000, 3000), kDesk), QRect(-2, -2, 1924, 1084));
}

TEST(CaptureGeometry, SnapClipsAndStopsAboveTheTaskbar) {
    // Clipping takes off the 10 pixels left of the desktop, so the width drops from 500 to 490.
    EXPECT_EQ(snapAreaFor(QRect(-10, 100, 500, 400), kDesk, false, 40), QRect(0, 100, 490, 400));
    // With the flag set the last argument is kept free at the bottom: 1080 - 40 = 1040.
    EXPECT_EQ(snapAreaFor(QRect(0, 0, 1920, 1080), kDesk, true, 40), QRect(0, 0, 1920, 1040));
    EXPECT_TRUE(snapAreaFor(QRect(3000, 0, 100, 100), kDesk, false, 0).isEmpty());
}

// An edge reaches 4 pixels to either side: x = 104 still grabs the left edge at 100 and 105 moves
// the selection, while y = 96 grabs the top from outside. A selection that is not resizable has no
// edges, so (102, 102) moves it and (99, 150) misses it.
TEST(RegionPickerGeometry, HitTestNearEdgesAndInside) {
    const QRect sel(100, 100, 200, 100); // edges 100, 100, 300, 200
    struct Case {
        int x, y;
        bool resizable;
        int mode;
    } cases[] = {
        {150, 150, true, kPickMove},        {50, 50, true, kPickNone},
        {102, 102, true, kPickTopLeft},     {298, 103, true, kPickTopRight},
        {299, 199, true, kPickBottomRight}, {101, 198, true, kPickBottomLeft},
        {104, 150, true, kPickLeft},        {105, 150, true, kPickMove},
        {150, 96, true, kPickTop},          {296, 150, true, kPickRight},
        {150, 203, true, kPickBottom},      {102, 102, false, kPickMove},
        {99, 150, false, kPickNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickHitTest(c.x, c.y, sel, c.resizable), c.mode) << c.x << "," << c.y;
}

TEST(RegionPickerGeometry, DragsStayInsideAndKeepFivePixels) {
    const QSize pic(800, 600);
    const QRect sel(100, 100, 200, 100);
    EXPECT_EQ(pickDrag(sel, kPickMove, 50, 20, pic), QRect(150, 120, 200, 100));
    // A move keeps the size and stops at the picture: x at 0, y at 600 - 100 = 500.
    EXPECT_EQ(pickDrag(sel, kPickMove, -500, 900, pic), QRect(0, 500, 200, 100));
    // The left edge dragged past the right edge stops 5 pixels before it.
    EXPECT_EQ(pickDrag(sel, kPickLeft, 400, 0, pic), QRect(295, 100, 5, 100));
    // Resizing leaves the opposite edge where it is: the right edge stays at 300 while the left
    // one stops at 0.
    EXPECT_EQ(pickDrag(sel, kPickLeft, -400, 0, pic), QRect(0, 100, 300, 100));
    EXPECT_EQ(pickDrag(sel, kPickBottomRight, 900, 900, pic), QRect(100, 100, 700, 500));
    // The top edge stops 5 pixels before the bottom edge at 200, which gives 195.
    EXPECT_EQ(pickDrag(sel, kPickTop, 0, 300, pic), QRect(100, 195, 200, 5));
}

TEST(RegionPickerGeometry, SpanAndFixedSelections) {
    EXPECT_EQ(pickSpan(QPoint(10, 10), QPoint(60, 40)), QRect(10, 10, 50, 30));
    // The far edge is exclusive in both directions. Dragging back from (60, 40) leaves out the
    // point dragged to, so the span starts at 11 and is one pixel smaller than the forward one.
    EXPECT_EQ(pickSpan(QPoint(60, 40), QPoint(10, 10)), QRect(11, 11, 49, 29));
    EXPECT_TRUE(pickSpan(QPoint(10, 10), QPoint(10, 10)).isEmpty());
    // A fixed size is centred: (1920 - 640) / 2 = 640 and (1080 - 480) / 2 = 300.
    EXPECT_EQ(pickFixedSelection(QSize(640, 480), QSize(1920, 1080)), QRect(640, 300, 640, 480));
    // Larger than the screen: refused rather than reaching outside it.
    EXPECT_TRUE(pickFixedSelection(QSize(2000, 480), QSize(1920, 1080)).isEmpty());
    // Both sides need at least 10 pixels, so a width of 9 is refused whatever the height.
    EXPECT_FALSE(pickSelectionAcceptable(QRect(0, 0, 9, 50)));
    EXPECT_TRUE(pickSelectionAcceptable(QRect(0, 0, 10, 10)));
}

} // namespace
} // namespace sc
