// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/layer_hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace sc {
namespace {

// A 400 x 400 view at display scale 1: one window pixel per frame pixel, the
// frame centre at (200, 200).
TLayerView view400() {
    const TCanvasCamera cam = canvasCamera(400, 400);
    TLayerView v;
    v.view = cam.view;
    v.projection = cam.projection;
    v.renderWidth = 400;
    v.renderHeight = 400;
    return v;
}

// Bounds are measured from the frame centre, so {-50, -25} is window pixel (150, 175). The matrix
// is computed last, from the finished bounds; tests that turn or rescale a layer compute it again
// before they press the mouse on it.
std::unique_ptr<T3DBitmapLayer> layerAt(const TFloatRect& bounds, bool selected = true) {
    auto l = std::make_unique<T3DBitmapLayer>(nullptr);
    l->setBounds(bounds);
    l->setSelected(selected);
    l->updateWorldMatrix();
    return l;
}

class Layers : public T3DLayerList {
public:
    std::vector<T3DBitmapLayer*> items;
    int layerCount() const override { return int(items.size()); }
    T3DBitmapLayer* layerAt(int i) const override { return items[size_t(i)]; }
    void exchangeLayers(int a, int b) override { std::swap(items[size_t(a)], items[size_t(b)]); }
};

class FakeHost : public TLayerEditHost {
public:
    TLayerView v = view400();
    Layers layers;
    TProjectiveTransform transformation;
    bool snap = false;
    int changed = 0;
    int cancelled = 0;
    TLayerView layerView() const override { return v; }
    // Window and background pixels are the same here, so expected bounds can be worked out from
    // mouse distances directly.
    TIntPoint mapToBackground(int x, int y) override { return {x, y}; }
    bool snapToGrid() const override { return snap; }
    T3DLayerList* editLayers() const override { return const_cast<Layers*>(&layers); }
    TProjectiveTransform& trackTransformation() override { return transformation; }
    void layerChanged() override { ++changed; }
    void cancelObjectMenu() override { ++cancelled; }
};

// A 100 x 50 layer centred in the view covers window pixels 150..249 x
// 175..224; its handles sit 4 pixels outside, 6 pixels square.
TEST(LayerHitTest, CodesAroundASelectedLayer) {
    const TLayerView v = view400();
    struct Case {
        int x, y, code;
        const char* what;
    };
    // Handle centres lie 4 pixels outside the edges, at 146 and 254 across and 171 and 229 down,
    // and answer within 3 pixels. The body answers beyond its edge too: 6 pixels out still hits, 9
    // does not. The rotation handle is at 171 - 30 = 141.
    const Case cases[] = {
        {200, 200, kHitBody, "centre"},
        {146, 171, kHitTopLeft, "top-left handle"},
        {254, 171, kHitTopRight, "top-right handle"},
        {254, 229, kHitBottomRight, "bottom-right handle"},
        {146, 229, kHitBottomLeft, "bottom-left handle"},
        {144, 200, kHitLeft, "6 px outside the left edge's middle"},
        {254, 200, kHitRight, "right-middle handle"},
        {200, 171, kHitTop, "top-middle handle"},
        {200, 229, kHitBottom, "bottom-middle handle"},
        {175, 169, kHitBody, "6 px above the top edge, off the handles"},
        {175, 166, kHitNothing, "9 px above the top edge"},
        {200, 141, kHitRotate, "rotation handle 30 px above the top handle"},
        {300, 300, kHitNothing, "far away"},
    };
    auto layer = layerAt({-50, -25, 50, 25});
    for (const Case& c : cases)
        EXPECT_EQ(layerHitTest(*layer, v, c.x, c.y), c.code) << c.what;
}

TEST(LayerHitTest, StateChangesWhatAnswers) {
    const TLayerView v = view400();
    auto layer = layerAt({-50, -25, 50, 25});
    // Only the top-right handle is left, for scaling. The other places fall through to the body,
    // whose reach includes the spots where the handles were.
    layer->setResizable(false);
    EXPECT_EQ(layerHitTest(*layer, v, 254, 171), kHitTopRight) << "single scale handle";
    EXPECT_EQ(layerHitTest(*layer, v, 146, 171), kHitBody);
    EXPECT_EQ(layerHitTest(*layer, v, 200, 229), kHitBody);

    layer->setResizable(true);
    // Each block undoes the state before it, so one reason at a time is tested. Without handles
    // the body still answers at (146, 171).
    layer->setSelected(false);
    EXPECT_EQ(layerHitTest(*layer, v, 146, 171), kHitBody);
    EXPECT_EQ(layerHitTest(*layer, v, 200, 141), kHitNothing);

    layer->setSelected(true);
    layer->setLocked(true);
    EXPECT_EQ(layerHitTest(*layer, v, 146, 171), kHitBody);
    EXPECT_EQ(layerHitTest(*layer, v, 200, 141), kHitNothing);

    layer->setLocked(false);
    layer->setVisible(false);
    EXPECT_EQ(layerHitTest(*layer, v, 200, 200), kHitNothing);
    layer->setVisible(true);
    layer->setShownInEditor(false);
    EXPECT_EQ(layerHitTest(*layer, v, 200, 200), kHitNothing);
}

TEST(LayerHitTest, HandlesAreSixWindowPixelsAtAnyScale) {
    TLayerView v = view400();
    auto layer = layerAt({-50, -25, 50, 25});
    EXPECT_FLOAT_EQ(layerHandleHalfSize(*layer, v), 3.0f);
    EXPECT_FLOAT_EQ(layerRotationDistance(*layer, v), 30.0f);
    layer->setScale(2.0f);
    // Layer scale 2 and display scale 0.5 cancel out, so the half size in layer units is 3 / (2 x
    // 0.5) = 3 again.
    v.displayScale = 0.5f;
    EXPECT_FLOAT_EQ(layerHandleHalfSize(*layer, v), 3.0f);
    // A layer of scale 0 (as loaded from a damaged file) gets no handle
    // rather than an infinite one.
    layer->setScale(0.0f);
    EXPECT_EQ(layerHandleHalfSize(*layer, v), 0.0f);
}

TEST(LayerHitTest, ProjectiveTransformRoundTripsAndSurvivesDegenerateQuads) {
    // Corners run clockwise from the top left, matching the rectangle's: (100, 100) goes to the
    // first and (300, 250) to the third.
    const TQuad quad{{{10, 20}, {210, 5}, {230, 180}, {0, 150}}};
    const TProjectiveTransform t({100, 100, 300, 250}, quad);
    ASSERT_TRUE(t.valid());
    const TFloatPoint c = t.forward(100, 100);
    EXPECT_NEAR(c.x, 10, 1e-3);
    EXPECT_NEAR(c.y, 20, 1e-3);
    const TFloatPoint br = t.forward(300, 250);
    EXPECT_NEAR(br.x, 230, 1e-3);
    EXPECT_NEAR(br.y, 180, 1e-3);
    const TFloatPoint f = t.forward(180, 170);
    const TFloatPoint back = t.reverse(f.x, f.y);
    EXPECT_NEAR(back.x, 180, 1e-2);
    EXPECT_NEAR(back.y, 170, 1e-2);

    const TProjectiveTransform flat({0, 0, 0, 0}, quad);
    EXPECT_FALSE(flat.valid());
    const TProjectiveTransform point({0, 0, 10, 10}, TQuad{});
    EXPECT_FALSE(point.valid());
    // A transform without an inverse must still answer with finite numbers, not with the
    // infinities or NaN of a division by zero.
    const TFloatPoint p = point.reverse(5, 5);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(LayerDrag, ResizeTable) {
    const TFloatRect s{-50, -25, 50, 25};
    struct Case {
        int code, dx, dy;
        bool symmetric;
        TFloatRect expected;
        const char* what;
    };
    // When a size falls below 32, the dragged edge gives way: left by 90 would reach 40, so it
    // stops at 50 - 32 = 18. With the centre kept, the opposite edge mirrors the move and each
    // side gets half the minimum: right by -40 leaves 10, which becomes 16.
    const Case cases[] = {
        {kHitTopLeft, 10, 5, false, {-40, -20, 50, 25}, "top-left"},
        {kHitTopLeft, 10, 5, true, {-40, -20, 40, 20}, "top-left, centre kept"},
        {kHitTopRight, 10, -5, false, {-50, -30, 60, 25}, "top-right"},
        {kHitBottomRight, 10, 5, true, {-60, -30, 60, 30}, "bottom-right, centre kept"},
        {kHitBottomLeft, -10, 5, false, {-60, -25, 50, 30}, "bottom-left"},
        {kHitLeft, 90, 0, false, {18, -25, 50, 25}, "left by 90: 32 wide, right kept"},
        {kHitRight, -40, 0, true, {-16, -25, 16, 25}, "right, symmetric, minimum"},
        {kHitTop, 0, 40, false, {-50, -7, 50, 25}, "top: 32 high, bottom kept"},
        {kHitBottom, 0, 10, false, {-50, -25, 50, 35}, "bottom"},
        {kHitBottom, 0, -40, true, {-50, -16, 50, 16}, "bottom, symmetric, minimum"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizeLayerBounds(c.code, s, s, c.dx, c.dy, c.symmetric, 32, 32), c.expected)
            << c.what;
}

TEST(LayerDrag, ScaleHandleNeverDividesByZero) {
    const auto grown = scaleFromHandleDrag(50, 25, 1.0f, 10, -10, 1.0f, 0.1f, 6.0f);
    ASSERT_TRUE(grown);
    // The drag of (10, -10) runs 20 / sqrt(2) = 14.1 pixels along the outward diagonal. Half the
    // layer's diagonal is sqrt(50 x 50 + 25 x 25) = 55.9, so the scale grows by 14.1 / 55.9 to
    // about 1.25.
    EXPECT_NEAR(*grown, 1.0f + 20.0f / (std::sqrt(2.0f) * std::sqrt(3125.0f)), 1e-5);
    EXPECT_FALSE(scaleFromHandleDrag(50, 25, 1.0f, 10, 0, 1.0f, 0.1f, 6.0f)) << "needs dx and dy";
    EXPECT_FALSE(scaleFromHandleDrag(0, 0, 1.0f, 10, -10, 1.0f, 0.1f, 6.0f)) << "zero-size layer";
    EXPECT_FALSE(scaleFromHandleDrag(50, 25, 0.0f, 10, -10, 1.0f, 0.1f, 6.0f)) << "scale 0";
    EXPECT_FLOAT_EQ(*scaleFromHandleDrag(50, 25, 1.0f, 5000, -5000, 1.0f, 0.1f, 6.0f), 6.0f);
    EXPECT_FLOAT_EQ(*scaleFromHandleDrag(50, 25, 1.0f, -5000, 5000, 1.0f, 0.1f, 6.0f), 0.1f);
}

TEST(LayerDrag, RotationSnapsAndStaysDefinedAtTheCentre) {
    const TFloatPoint c{100, 100};
    // Flat pixels have y downward: top to right is a clockwise turn.
    EXPECT_EQ(rotationFromDrag(c, {100, 50}, {150, 100}, 0), 270);
    EXPECT_EQ(rotationFromDrag(c, {100, 50}, {50, 100}, 0), 90);
    EXPECT_EQ(rotationFromDrag(c, {100, 50}, {100, 150}, 0), 180);
    // The centre has no direction from itself, so the starting angle comes back unchanged.
    EXPECT_EQ(rotationFromDrag(c, c, {150, 100}, 12), 12) << "press on the centre";
    EXPECT_EQ(rotationFromDrag(c, {100, 50}, c, 12), 12) << "drag onto the centre";
    EXPECT_EQ(rotationFromDrag(c, {100, 50}, {100, 20}, 0), 0) << "straight outward";
    EXPECT_EQ(rotationFromDrag(c, {100, 50}, {150, 100}, 120), 30) << "wraps past 360";
    struct Snap {
        int in, out;
    };
    // Angles 4 degrees from 0, 90, 180 or 270 snap and the one 6 away does not. 357 stays, because
    // 360 is not a snap target.
    for (const Snap s :
         {Snap{93, 90}, {4, 0}, {-4, 0}, {357, 357}, {178, 180}, {266, 270}, {96, 96}, {45, 45}})
        EXPECT_EQ(snapRotation(s.in), s.out) << s.in;
}

TEST(LayerDrag, MovesSnapTheirOwnLeftAndTop) {
    const TFloatRect s{13, 7, 63, 57};
    EXPECT_EQ(movedLayerBounds(s, 10, 0, false, 8), (TFloatRect{23, 7, 73, 57}));
    // 13 + 10 = 23 goes down to 16, and top 7 to 0 although it was not moved; the size of 50 x 50
    // is kept. In the next case 13 - 26 = -13 becomes -8, not -16.
    EXPECT_EQ(movedLayerBounds(s, 10, 0, true, 8), (TFloatRect{16, 0, 66, 50}));
    EXPECT_EQ(movedLayerBounds(s, -26, 0, true, 8), (TFloatRect{-8, 0, 42, 50}))
        << "truncation toward zero";
    // A grid of 0 turns snapping off, where dividing by it would fail.
    EXPECT_EQ(movedLayerBounds(s, 10, 0, true, 0), (TFloatRect{23, 7, 73, 57})) << "no grid";
}

TEST(LayerMouse, GroupMoveMovesEachFromItsOwnStart) {
    FakeHost host;
    auto a = layerAt({-50, -25, 50, 25});
    auto b = layerAt({100, 100, 150, 140});
    auto c = layerAt({-180, -180, -150, -160});
    auto locked = layerAt({0, 100, 20, 120});
    locked->setLocked(true);
    host.layers.items = {a.get(), b.get(), c.get(), locked.get()};

    layerMouseDown(*a, host, TMouseButton::Left, kLeftButton, 200, 200);
    ASSERT_EQ(a->trackMode(), kHitBody);
    // The three unlocked layers shift by (20, 10); the locked one stays, though it is selected
    // too.
    layerMouseMove(*a, host, kLeftButton, 220, 210);
    EXPECT_EQ(a->bounds(), (TFloatRect{-30, -15, 70, 35}));
    EXPECT_EQ(b->bounds(), (TFloatRect{120, 110, 170, 150}));
    EXPECT_EQ(c->bounds(), (TFloatRect{-160, -170, -130, -150}));
    EXPECT_EQ(locked->bounds(), (TFloatRect{0, 100, 20, 120}));
    EXPECT_FALSE(b->groupMoving());

    host.snap = true;
    // Counted from the press, the mouse has moved (23, 13). The left edge of a goes from -50 to
    // -27 and snaps to -24, that of b from 100 to 123 and snaps to 120: each layer snaps alone, so
    // their distance changes.
    layerMouseMove(*a, host, kLeftButton, 223, 213);
    EXPECT_EQ(a->bounds(), (TFloatRect{-24, -8, 76, 42}));
    EXPECT_EQ(b->bounds(), (TFloatRect{120, 112, 170, 152}));
    // The change is reported once for the whole drag, not for each of the two moves.
    layerMouseUp(*a, host, TMouseButton::Left, 0, 223, 213);
    EXPECT_EQ(host.changed, 1);
    EXPECT_FALSE(layerIsTracking(*a));
}

TEST(LayerMouse, RightDragTiltsWithinLimitsAndCancelsTheMenu) {
    FakeHost host;
    auto a = layerAt({-50, -25, 50, 25});
    host.layers.items = {a.get()};
    layerMouseDown(*a, host, TMouseButton::Right, kRightButton, 200, 200);
    // One degree per pixel, with the sign turned round: 10 across gives -10 about y, and 100 down
    // would give -100 about x but is held at -45.
    layerMouseMove(*a, host, kRightButton, 210, 300);
    EXPECT_EQ(a->rotationX(), -45);
    EXPECT_EQ(a->rotationY(), -10);
    EXPECT_EQ(host.cancelled, 1);
    layerMouseUp(*a, host, TMouseButton::Right, 0, 210, 300);
    EXPECT_EQ(host.changed, 0) << "a tilt leaves the bounds as they were";

    a->setCanTilt(false);
    a->setRotationX(0);
    a->setRotationY(0);
    a->updateWorldMatrix();
    layerMouseDown(*a, host, TMouseButton::Right, kRightButton, 200, 200);
    layerMouseMove(*a, host, kRightButton, 230, 230);
    EXPECT_EQ(a->rotationX(), 0);
    EXPECT_EQ(a->rotationY(), 0);
}

TEST(LayerMouse, CornerDragOfATurnedLayerKeepsItsCentre) {
    FakeHost host;
    auto a = layerAt({-50, -25, 50, 25});
    a->setRotationZ(30);
    a->updateWorldMatrix();
    host.layers.items = {a.get()};
    // At 30 degrees the handles are not where the table has them, so the press point is taken from
    // the handle itself: the midpoint of two opposite corners.
    const TQuad q = layerHandleQuad(*a, host.v, kHandleTopLeft, kLayerHandleMargin);
    const int x = int((q[0].x + q[2].x) / 2), y = int((q[0].y + q[2].y) / 2);
    layerMouseDown(*a, host, TMouseButton::Left, kLeftButton, x, y);
    ASSERT_EQ(a->trackMode(), kHitTopLeft);
    layerMouseMove(*a, host, kLeftButton, x - 20, y - 12);
    const TFloatRect& r = a->bounds();
    // A turned layer grows on both sides alike. With only one corner moved its centre would shift,
    // and left + right and top + bottom would no longer be 0.
    EXPECT_FLOAT_EQ(r.left + r.right, 0.0f);
    EXPECT_FLOAT_EQ(r.top + r.bottom, 0.0f);
    EXPECT_GT(r.width(), 100.0f);
}

TEST(LayerMouse, ScaleHandleAndRotationHandle) {
    FakeHost host;
    auto a = layerAt({-50, -25, 50, 25});
    a->setResizable(false);
    host.layers.items = {a.get()};
    layerMouseDown(*a, host, TMouseButton::Left, kLeftButton, 254, 171);
    ASSERT_EQ(a->trackMode(), kHitTopRight);
    layerMouseMove(*a, host, kLeftButton, 274, 151);
    EXPECT_GT(a->scale(), 1.0f);
    EXPECT_EQ(a->bounds(), (TFloatRect{-50, -25, 50, 25}));
    layerMouseUp(*a, host, TMouseButton::Left, 0, 274, 151);

    // Back to scale 1, or the rotation handle would not be at (200, 141).
    a->setScale(1.0f);
    a->updateWorldMatrix();
    layerMouseDown(*a, host, TMouseButton::Left, kLeftButton, 200, 141);
    ASSERT_EQ(a->trackMode(), kHitRotate);
    // From above the centre to its left: a quarter turn counter-clockwise.
    layerMouseMove(*a, host, kLeftButton, 141, 200);
    EXPECT_EQ(a->rotationZ(), 90);
}

} // namespace
} // namespace sc
