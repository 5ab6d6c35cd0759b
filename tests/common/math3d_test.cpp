// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace sc;

namespace {

// Checks the matrix, projection and hit-testing helpers against results that can be worked out by
// hand. The matrix tests pin the conventions: row vectors, a left-handed space and a depth range
// from 0 to 1. The projection tests then take points through a camera to window pixels, where y
// runs downward. Float results are compared with a small tolerance and integer results exactly.
// The tests share no state, so their order does not matter.
void expectNear(const TVector3& a, const TVector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST(Math3D, RowVectorsApplyTheLeftFactorFirst) {
    // Scale, then move: (1, 0, 0) -> (2, 0, 0) -> (2, 5, 0).
    const TMatrix4 m = matrixScaling(2, 2, 1) * matrixTranslation(0, 5, 0);
    expectNear(transformCoord({1, 0, 0}, m), {2, 5, 0});
    // Move, then scale: (1, 5, 0) -> (2, 10, 0).
    const TMatrix4 n = matrixTranslation(0, 5, 0) * matrixScaling(2, 2, 1);
    expectNear(transformCoord({1, 0, 0}, n), {2, 10, 0});
    // Exact equality holds here, since multiplying by ones and adding zeros loses no float
    // precision.
    EXPECT_EQ(TMatrix4::identity() * m, m);
}

TEST(Math3D, RotationsTurnTheAxesLikeTheLeftHandedConvention) {
    const float q = degToRad(90);
    // The turns run in a cycle, x to y, y to z and z to x; a flipped sign would give the negative
    // axis.
    expectNear(transformCoord({1, 0, 0}, matrixRotationZ(q)), {0, 1, 0});
    expectNear(transformCoord({0, 1, 0}, matrixRotationX(q)), {0, 0, 1});
    expectNear(transformCoord({0, 0, 1}, matrixRotationY(q)), {1, 0, 0});
}

TEST(Math3D, LookAtAndPerspectiveMatchTheirClosedForms) {
    const TMatrix4 view = matrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    // Looking along +z from z = -5: a point at the origin is 5 units ahead.
    expectNear(transformCoord({0, 0, 0}, view), {0, 0, 5});
    expectNear(transformCoord({1, 2, 0}, view), {1, 2, 5});

    const float fov = degToRad(60);
    const TMatrix4 p = matrixPerspectiveFovLH(fov, 2.0f, 1.0f, 100.0f);
    const float yScale = 1.0f / std::tan(fov / 2);
    // With a 60 degree field yScale is 1 / tan(30), about 1.732, and the aspect ratio of 2 halves
    // it to 0.866 for x.
    EXPECT_FLOAT_EQ(p(1, 1), yScale);
    EXPECT_FLOAT_EQ(p(0, 0), yScale / 2.0f);
    // Depth is (z * 100 - 100) / 99 divided by w, and element (2, 3) copies z into w: z = 100
    // gives 9900 / 99 / 100 = 1.
    EXPECT_FLOAT_EQ(p(2, 2), 100.0f / 99.0f);
    EXPECT_FLOAT_EQ(p(3, 2), -100.0f / 99.0f);
    EXPECT_FLOAT_EQ(p(2, 3), 1.0f);
    EXPECT_FLOAT_EQ(p(3, 3), 0.0f);
    // The near plane maps to depth 0, the far plane to 1.
    EXPECT_NEAR(transformCoord({0, 0, 1}, p).z, 0.0f, 1e-6f);
    EXPECT_NEAR(transformCoord({0, 0, 100}, p).z, 1.0f, 1e-6f);
}

TEST(Math3D, CanvasCameraShowsOneWorldUnitAsOneHundredPixels) {
    // The odd size 321 by 199 puts the centre on half pixels, 160.5 and 99.5, which integer
    // halving would miss.
    for (const auto& [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}, {321, 199}}) {
        SCOPED_TRACE(w);
        const TCanvasCamera cam = canvasCamera(w, h);
        // The canvas width fills a 55 degree angle at this distance: 320 / tan(27.5) is about
        // 614.7 for a width of 640.
        EXPECT_NEAR(cam.distance, w * 0.5 / std::tan(27.5 * std::numbers::pi / 180.0), 1e-3);
        float x = 0, y = 0;
        projectPixel(cam.projection, cam.view, TMatrix4::identity(), 0, 0, w, h, x, y);
        EXPECT_NEAR(x, w / 2.0f, 1e-3f);
        EXPECT_NEAR(y, h / 2.0f, 1e-3f);
        const TFloatPoint p =
            projectPixelPoint(cam.projection, cam.view, TMatrix4::identity(), 100, 50, w, h);
        EXPECT_NEAR(p.x, w / 2.0f + 100, 1e-3f);
        EXPECT_NEAR(p.y, h / 2.0f - 50, 1e-3f); // pixel y upward becomes window y downward
        projectVector(w, h, cam.projection, -1, 0, 0, cam.view, TMatrix4::identity(), x, y);
        EXPECT_NEAR(x, w / 2.0f - 100, 1e-3f);
    }
}

TEST(Math3D, ScenePointsThroughTheSceneTransformation) {
    struct Case {
        int x, y;
        float tx, ty, rx, ry, rz, scale;
        int ex, ey;
    };
    const int W = 640, H = 480;
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 1, W / 2, H / 2},
        {100, 0, 0, 0, 0, 0, 0, 1, W / 2 + 100, H / 2},
        {0, 100, 0, 0, 0, 0, 0, 1, W / 2, H / 2 - 100},
        {100, 0, 0, 0, 0, 0, 0, 2, W / 2 + 200, H / 2},
        {0, 0, 50, -30, 0, 0, 0, 1, W / 2 + 50, H / 2 + 30},
        // A positive turn is clockwise on the screen.
        {100, 0, 0, 0, 0, 0, 90, 1, W / 2, H / 2 + 100},
        // Tilting about y leaves the vertical axis in place.
        {0, 100, 0, 0, 0, 40, 0, 1, W / 2, H / 2 - 100},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        // x and y carry the scene point in and the window point out, so the call overwrites them.
        projectScenePoint(W, H, x, c.tx, c.ty, c.rx, c.ry, c.rz, c.scale, y);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y << " rz " << c.rz;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y << " rz " << c.rz;
    }
    // Tilted about y, the right half comes nearer or goes away: never exactly
    // the flat position.
    int x = 100, y = 0;
    projectScenePoint(W, H, x, 0, 0, 0, 40, 0, 1, y);
    EXPECT_NE(x, W / 2 + 100);
    EXPECT_EQ(y, H / 2);
}

TEST(Math3D, PointInQuadUsesWholePixelsAndAnyWinding) {
    // The corners at 20.9 count as 20, and the right and bottom edges are outside: pixel 19 is in
    // and 20 is out.
    const std::array<TFloatPoint, 4> square{{{10, 10}, {20.9f, 10}, {20.9f, 20.9f}, {10, 20.9f}}};
    const std::array<TFloatPoint, 4> reversed{{{10, 20}, {20, 20}, {20, 10}, {10, 10}}};
    const std::array<TFloatPoint, 4> diamond{{{50, 40}, {60, 50}, {50, 60}, {40, 50}}};
    // All four corners lie on one line, so there is no area and even a point on that line is
    // outside.
    const std::array<TFloatPoint, 4> flat{{{0, 0}, {10, 0}, {20, 0}, {5, 0}}};
    struct Case {
        const std::array<TFloatPoint, 4>* quad;
        TIntPoint p;
        bool inside;
    };
    const Case cases[] = {
        {&square, {10, 10}, true},    {&square, {19, 19}, true},  {&square, {20, 15}, false},
        {&square, {15, 20}, false},   {&square, {9, 15}, false},  {&reversed, {15, 15}, true},
        {&reversed, {20, 20}, false}, {&diamond, {50, 50}, true}, {&diamond, {41, 41}, false},
        {&diamond, {57, 50}, true},   {&flat, {5, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointInQuad(c.p, *c.quad), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Math3D, RoundedRectanglesAndTheirOverlap) {
    // Halves go to the nearest even number: 0.5 gives 0, while 1.5 and 2.5 both give 2.
    EXPECT_EQ(roundRect({0.5f, 1.5f, 2.5f, -0.5f}), (TIntRect{0, 2, 2, 0}));
    EXPECT_TRUE(rectsIntersect({0, 0, 10, 10}, {9, 9, 20, 20}));
    EXPECT_FALSE(rectsIntersect({0, 0, 10, 10}, {10, 0, 20, 10})); // edges touch
    EXPECT_FALSE(rectsIntersect({0, 0, 10, 10}, {3, 3, 3, 8}));    // no width
}

TEST(Math3D, BasicOffsetStartsAtZero) {
    TKBasicOffset o;
    EXPECT_EQ(o.offsetX(), 0.0f);
    o.setOffsetY(-3.5f);
    EXPECT_EQ(o.offsetY(), -3.5f);
}
