// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/canvas_geometry.h"
#include "common/ui/display_list.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sc {
namespace {

// Pins down the numbers behind the canvas, calling the geometry functions directly without a
// widget or an application object. View rectangles are given as edges in background pixels, and
// zoom is the view's width as a percentage of the background's width. Grid dots, margin bands and
// frame corners are measured from the centre instead. The camera tests pass the matrices from
// canvasMatrices on to projectPixelPoint or glClipMatrix, and the arrow test feeds a curve from
// buildPathCurve to curvePathArrow. The tests share no state, so they can run in any order.
TEST(CanvasGeometry, ZoomKeepsTheViewInsideTheBackground) {
    const TFloatRect whole{0, 0, 640, 480};
    // A request for 20 % is raised to 30 and the 150 % below is cut to 100, so the view neither
    // gets too small nor outgrows the background.
    EXPECT_FLOAT_EQ(transformZoom(zoomViewRect(whole, 20, 640, 480), 640, true), 30.0f);
    EXPECT_FLOAT_EQ(transformZoom(zoomViewRect(whole, 150, 640, 480), 640, true), 100.0f);
    // Half of 640 x 480 is 320 x 240, and keeping the old centre (320, 240) gives the edges
    // 160..480 and 120..360.
    EXPECT_EQ(zoomViewRect(whole, 50, 640, 480), (TFloatRect{160, 120, 480, 360}));
    // A view touching the right edge zoomed out to 50 % moves back inside at
    // the same size.
    EXPECT_EQ(zoomViewRect({400, 0, 640, 180}, 50, 640, 480), (TFloatRect{320, 0, 640, 240}));
    EXPECT_FLOAT_EQ(transformZoom({0, 0, 100, 100}, 640, false), 100.0f) << "no background";
}

TEST(CanvasGeometry, ClampShrinksAViewLargerThanTheBackgroundFirst) {
    struct Case {
        TFloatRect in, out;
    };
    // Shrinking has to come before moving: the view from -50 to 250 is 300 wide and fits nowhere
    // on a background of 100, so it is cut to 100 and then shifted to 0..100, while its height of
    // 20 is left alone.
    const Case cases[] = {
        {{0, 0, 256, 256}, {0, 0, 100, 80}},    // the default view on a small background
        {{-20, -10, 30, 30}, {0, 0, 50, 40}},   // moved back in from the top-left
        {{80, 60, 120, 90}, {60, 50, 100, 80}}, // from the bottom-right
        {{-50, 10, 250, 30}, {0, 10, 100, 30}}, // too wide and outside
        {{10, 10, 20, 20}, {10, 10, 20, 20}},   // already inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampViewRect(c.in, 100, 80), c.out);
    EXPECT_EQ(clampViewRect({1, 2, 3, 4}, 0, 0), (TFloatRect{1, 2, 3, 4})) << "no background";
}

TEST(CanvasGeometry, GridsOfDots) {
    // Half the width holds 320 / 8 = 40 steps on either side of a centre dot, so 2 * 40 + 1 = 81
    // columns; the rows give 2 * 30 + 1 = 61.
    EXPECT_EQ(gridLayout(640, 480, 8).cols, 81);
    EXPECT_EQ(gridLayout(640, 480, 8).rows, 61);
    const auto dots = gridDots(640, 480, 8);
    ASSERT_EQ(dots.size(), 81u * 61u);
    EXPECT_NE(std::find(dots.begin(), dots.end(), TFloatPoint{0, 0}), dots.end());
    EXPECT_EQ(dots.front(), (TFloatPoint{-320, -240})) << "lowest row first";
    const auto narrow = gridDots(100, 16, 8);
    ASSERT_EQ(gridLayout(100, 16, 8).cols, 13);
    // The dots spread out from the centre, not from the left edge: 50 / 8 leaves 6 whole steps, so
    // the row runs from -48 to 48 and not from -50.
    EXPECT_EQ(narrow.front().x, -48.0f);
    // Dots are stored row by row, so index 12 is the last of the 13 columns in the first row.
    EXPECT_EQ(narrow[12].x, 48.0f);
    EXPECT_TRUE(gridDots(0, 480, 8).empty());
    EXPECT_TRUE(gridDots(640, 480, 0).empty()) << "grid size 0";
}

TEST(CanvasGeometry, MarginBands) {
    EXPECT_TRUE(marginBands(-10, -5, 400, 300).empty()) << "the frame covers the view";
    // A negative margin means the frame sticks out of the view there, so no bands are made for
    // that direction and the side bands grow to 300 + 2 * 20 = 340. A band 40 wide at the edge of
    // a view 400 wide is centred at 200 - 20 = 180.
    const auto sides = marginBands(40, -20, 400, 300);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_FLOAT_EQ(sides[0].height, 340.0f) << "taller than the view";
    EXPECT_FLOAT_EQ(sides[0].cx, 180.0f);
    EXPECT_FLOAT_EQ(sides[1].cx, -180.0f);
    // With both margins positive the first band spans the full width of 400, and the side bands
    // fill what is left between the other two: 300 - 2 * 30 = 240.
    const auto all = marginBands(40, 30, 400, 300);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_FLOAT_EQ(all[0].cy, 135.0f);
    EXPECT_FLOAT_EQ(all[0].width, 400.0f);
    EXPECT_FLOAT_EQ(all[2].height, 240.0f);
}

TEST(CanvasGeometry, CameraAndRenderArea) {
    struct Case {
        TCanvasViewInput in;
        bool target;
        // Expected size of the render area, which can be larger than the control when the frame
        // does not fit.
        int rw, rh;
        TFloatPoint corner; // the frame's top-left corner in render pixels
    };
    // The corner is half the space left around the scaled frame: (400 - 320) / 2 = 40 and (400 -
    // 240) / 2 = 80 in the first case. At scale 0.5 the frame covers 160 x 120, which gives 120
    // and 140. For a control 401 wide the margin of 81 is odd, so the area becomes 402 and the
    // corner 41.
    const Case cases[] = {
        {{400, 400, 320, 240, 1.0f, false}, false, 400, 400, {40, 80}},
        {{200, 200, 320, 240, 1.0f, false}, true, 320, 240, {0, 0}},
        {{200, 300, 320, 240, 1.0f, false}, true, 320, 300, {0, 30}},
        {{400, 400, 320, 240, 0.5f, false}, false, 400, 400, {120, 140}},
        {{100, 100, 320, 240, 1.0f, true}, true, 320, 240, {0, 0}},
        // Odd margins: the area is a pixel larger, so the frame starts on a
        // whole pixel.
        {{401, 401, 320, 240, 1.0f, false}, false, 402, 402, {41, 81}},
        {{401, 400, 320, 240, 0.5f, false}, false, 402, 400, {121, 140}},
        {{200, 301, 320, 240, 1.0f, false}, true, 320, 302, {0, 31}},
        // A frame of fractional size has no whole pixel to start on.
        {{401, 400, 320, 240, 0.33f, false}, false, 401, 400, {147.7f, 160.4f}},
    };
    for (const Case& c : cases) {
        const TCanvasMatrices m = canvasMatrices(c.in);
        EXPECT_EQ(m.usesRenderTarget, c.target);
        EXPECT_EQ(m.renderWidth, c.rw);
        EXPECT_EQ(m.renderHeight, c.rh);
        // The corner goes in relative to the frame's centre with y upward, hence minus half the
        // width and plus half the height, and comes out in pixels counted from the top-left.
        const TFloatPoint p =
            projectPixelPoint(m.projection, m.view, TMatrix4::identity(), -c.in.frameWidth / 2.0f,
                              c.in.frameHeight / 2.0f, m.renderWidth, m.renderHeight);
        EXPECT_NEAR(p.x, c.corner.x, 1e-3);
        EXPECT_NEAR(p.y, c.corner.y, 1e-3);
    }
}

TEST(CanvasGeometry, GlClipMatrixMapsNearAndFarToGlDepth) {
    const TCanvasMatrices m = canvasMatrices({320, 240, 320, 240, 1.0f, true});
    const TMatrix4 gl = glClipMatrix(m.view * m.projection);
    // The eye is d/100 in front of the origin; points on the near and far
    // planes land on GL's -1 and +1.
    const float d = 160.0f / std::tan(27.5f * 3.14159265f / 180.0f) / 100.0f;
    // With d about 3.07, z = 1 - d lies one unit in front of the eye and z = 100 - d a hundred
    // units, which are the near and far distances.
    const TVector3 nearPt = transformCoord({0, 0, 1.0f - d}, gl);
    const TVector3 farPt = transformCoord({0, 0, 100.0f - d}, gl);
    EXPECT_NEAR(nearPt.z, -1.0f, 1e-4);
    EXPECT_NEAR(farPt.z, 1.0f, 1e-4);
}

TEST(CanvasGeometry, BackgroundDragDeadZones) {
    struct Case {
        float start, moved;
        bool snap;
        float out;
    };
    // The second value is the offset the drag asks for, not a distance: from 100, asking for 115
    // stays at 100, and asking for 18 drops to 0 because it is close to the centre. Snapping cuts
    // toward zero to a multiple of 8, so 45 gives 40 and -45 gives -40, where rounding to the
    // nearest would give 48.
    const Case cases[] = {
        {0, 15, false, 0}, {100, 115, false, 100}, {100, 18, false, 0}, {100, 60, false, 60},
        {0, 45, true, 40}, {0, -45, true, -40},    {50, 73, true, 72},  {0, 25, false, 25},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(draggedOffset(c.start, c.moved, c.snap, 8), c.out)
            << c.start << " -> " << c.moved;
    EXPECT_FLOAT_EQ(clampBackgroundTurn(60), 45);
    EXPECT_FLOAT_EQ(clampBackgroundTurn(-60), -45);
}

TEST(CanvasGeometry, PathCurvesLeaveAndArriveByKind) {
    const auto concave = buildPathCurve({0, 0}, {100, 100}, kPathConcave);
    // Stops the test on a short curve, since the checks below index the second and the last but
    // one point.
    ASSERT_GT(concave.size(), 4u);
    EXPECT_EQ(concave.front(), (TIntPoint{0, 0}));
    EXPECT_EQ(concave.back(), (TIntPoint{100, 100}));
    // Concave going down and right leaves vertically, arrives horizontally.
    EXPECT_LE(std::abs(concave[1].x), 1);
    EXPECT_GT(concave[1].y, 0);
    // A y of almost 100 one point before the end means the last step is nearly horizontal.
    EXPECT_GE(concave[concave.size() - 2].y, 99);
    const auto convex = buildPathCurve({0, 0}, {100, 100}, kPathConvex);
    EXPECT_LE(std::abs(convex[1].y), 1);
    EXPECT_GT(convex[1].x, 0);
    EXPECT_GE(convex[convex.size() - 2].x, 99);
    EXPECT_EQ(buildPathCurve({0, 0}, {10, 10}, kPathStraight).size(), 2u);
}

TEST(CanvasGeometry, PathArrows) {
    EXPECT_FALSE(straightPathArrow({0, 0}, {30, 0})) << "length 30";
    const auto a = straightPathArrow({0, 0}, {40, 0});
    ASSERT_TRUE(a);
    // The tip sits 32 from the start and the barbs 14 behind it, 5 to either side. A segment of
    // length 30 ends before the tip would be reached.
    EXPECT_EQ(a->tip, (TIntPoint{32, 0}));
    EXPECT_EQ(a->barb1, (TIntPoint{18, -5}));
    EXPECT_EQ(a->barb2, (TIntPoint{18, 5}));
    const auto curve = buildPathCurve({0, 0}, {200, 150}, kPathConcave);
    const auto c = curvePathArrow(curve);
    ASSERT_TRUE(c);
    // The tolerance is wide because the tip lies on a bent path made of whole-pixel points.
    EXPECT_NEAR(std::hypot(c->tip.x, c->tip.y), 32.0, 8.0);
    EXPECT_FALSE(curvePathArrow({{0, 0}, {1, 1}}));
}

TEST(CanvasGeometry, SegmentsClipToTheView) {
    const TFloatRect r{0, 0, 100, 100};
    const auto inside = clipSegment({10, 10}, {50, 50}, r);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->second, (TFloatPoint{50, 50}));
    const auto cut = clipSegment({-50, 50}, {50, 50}, r);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->first, (TFloatPoint{0, 50}));
    // This segment crosses the view's whole height but stays left of x = 0, so overlap in one
    // direction is not enough.
    EXPECT_FALSE(clipSegment({-50, -50}, {-10, 200}, r));
}

} // namespace
} // namespace sc
