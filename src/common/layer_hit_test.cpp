// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/layer_hit_test.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sc {

namespace {

// Turns mouse presses, drags and releases in screen pixels into selecting, moving, tilting,
// resizing, scaling and rotating of layers. layerMouseDown() hit-tests the point and stores the
// result as the layer's track mode, with the press point and start values; layerMouseMove()
// computes from those start values, so rounding does not build up over a drag, and layerMouseUp()
// clears the mode. For handle drags and text editing, the transform taken at the press is kept in
// the host and maps later screen points back to flat layer pixels. The remaining functions are the
// geometry these three build on.
bool quadHasArea(const TQuad& q) {
    double area2 = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // Shoelace sum, twice the signed area: a unit square gives 2 or -2 depending on its
        // winding, and the test below accepts both.
        area2 += double(q[i].x) * q[j].y - double(q[j].x) * q[i].y;
    }
    return std::isfinite(area2) && std::fabs(area2) > 1e-9;
}

// Inverts by cofactors divided by the determinant. When the determinant is almost zero or not
// finite it answers false and leaves out untouched.
bool invert3(const double m[3][3], double out[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    const double inv = 1.0 / det;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    return true;
}

// Whether a layer is moved along with the one being dragged.
bool movesWithGroup(const T3DBitmapLayer& other, const T3DBitmapLayer& dragged) {
    return &other != &dragged && other.visible() && other.shownInEditor() && !other.locked() &&
           other.selected();
}

// Counts hidden and locked layers too, unlike movesWithGroup(); a missing list counts as 0.
int selectedCount(const TLayerEditHost& host) {
    const T3DLayerList* list = host.editLayers();
    if (!list)
        return 0;
    int n = 0;
    for (int i = 0; i < list->layerCount(); ++i)
        if (const T3DBitmapLayer* l = list->layerAt(i); l && l->selected())
            ++n;
    return n;
}

// Maps a screen point to pixels counted from the layer's own top-left corner, rounded to the
// nearest integer.
TIntPoint toLocalPixels(const TProjectiveTransform& t, int x, int y) {
    const TFloatPoint p = t.reverse(float(x), float(y));
    return {int32_t(std::nearbyint(p.x - t.source().left)),
            int32_t(std::nearbyint(p.y - t.source().top))};
}

// Rounds toward zero. Press points of handle drags are stored this way and layerMouseMove()
// truncates alike, so a pointer back at its start gives an offset of exactly 0.
TIntPoint truncated(TFloatPoint p) {
    return {int32_t(std::trunc(p.x)), int32_t(std::trunc(p.y))};
}

// Screen-constant sizes shrink with every scale the layer is drawn at.
float layerScreenFactor(const T3DBitmapLayer& layer, const TLayerView& view) {
    float f = view.displayScale * layer.scale();
    if (layer.attached())
        f *= view.backgroundScale;
    return f;
}

} // namespace

// Finds the matrix that takes the unit square to dest, whose corners must come in the order
// top-left, top-right, bottom-right, bottom-left. Points are first scaled from source into that
// unit square. An early return leaves the matrices unset, and forward() and reverse() use them
// only while m_valid is true.
TProjectiveTransform::TProjectiveTransform(const TFloatRect& source, const TQuad& dest)
    : m_source(source) {
    // Written as a negated comparison so that a NaN width or height is rejected along with zero
    // and negative ones.
    if (!(source.width() > 0.0f) || !(source.height() > 0.0f) || !quadHasArea(dest))
        return;
    const double x0 = dest[0].x, y0 = dest[0].y, x1 = dest[1].x, y1 = dest[1].y;
    const double x2 = dest[2].x, y2 = dest[2].y, x3 = dest[3].x, y3 = dest[3].y;
    // Both sums are zero exactly when the quad is a parallelogram; the mapping is then affine and
    // needs no perspective terms.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double a, b, c, d, e, f, g, h;
    if (std::fabs(sx) < 1e-9 && std::fabs(sy) < 1e-9) {
        a = x1 - x0, b = x2 - x1, c = x0;
        d = y1 - y0, e = y2 - y1, f = y0;
        g = h = 0.0;
    } else {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double det = dx1 * dy2 - dx2 * dy1;
        if (std::fabs(det) < 1e-12)
            return;
        // g and h carry the perspective. The other terms follow from the corners: at u = 1, v = 0
        // the x value is (a + c) / (g + 1), which is x1.
        g = (sx * dy2 - dx2 * sy) / det;
        h = (dx1 * sy - sx * dy1) / det;
        a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
        d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
    }
    const double m[3][3] = {{a, b, c}, {d, e, f}, {g, h, 1.0}};
    std::copy(&m[0][0], &m[0][0] + 9, &m_m[0][0]);
    // A matrix that cannot be inverted makes the whole transform invalid, so forward() fails
    // together with reverse().
    m_valid = invert3(m_m, m_inv);
}

TFloatPoint TProjectiveTransform::forward(float x, float y) const {
    if (!m_valid)
        return {m_source.left, m_source.top};
    // The matrix expects 0..1 across the source, so position and size are taken out first.
    const double u = (x - m_source.left) / double(m_source.width());
    const double v = (y - m_source.top) / double(m_source.height());
    const double w = m_m[2][0] * u + m_m[2][1] * v + m_m[2][2];
    // With w near zero the point would project to infinity; the source's top-left corner is
    // returned instead.
    if (std::fabs(w) < 1e-12)
        return {m_source.left, m_source.top};
    return {float((m_m[0][0] * u + m_m[0][1] * v + m_m[0][2]) / w),
            float((m_m[1][0] * u + m_m[1][1] * v + m_m[1][2]) / w)};
}

TFloatPoint TProjectiveTransform::reverse(float x, float y) const {
    if (!m_valid)
        return {m_source.left, m_source.top};
    // Same steps as forward() in the opposite order: the inverse matrix and the division by w come
    // first, then the result is stretched back over the source rectangle.
    const double w = m_inv[2][0] * x + m_inv[2][1] * y + m_inv[2][2];
    if (std::fabs(w) < 1e-12)
        return {m_source.left, m_source.top};
    const double u = (m_inv[0][0] * x + m_inv[0][1] * y + m_inv[0][2]) / w;
    const double v = (m_inv[1][0] * x + m_inv[1][1] * y + m_inv[1][2]) / w;
    return {float(m_source.left + u * m_source.width()),
            float(m_source.top + v * m_source.height())};
}

// Division that yields 0 for a zero divisor and for results that overflow or are NaN, so sizes and
// offsets derived from it stay finite.
float safeDivide(float a, float b) {
    if (b == 0.0f)
        return 0.0f;
    const float r = a / b;
    return std::isfinite(r) ? r : 0.0f;
}

float layerHandleHalfSize(const T3DBitmapLayer& layer, const TLayerView& view) {
    // Dividing by the drawing scale counters it: at a factor of 0.5 the half size is 6 layer
    // units, at a factor of 2 it is 1.5.
    return safeDivide(3.0f, layerScreenFactor(layer, view));
}

float layerRotationDistance(const T3DBitmapLayer& layer, const TLayerView& view) {
    return safeDivide(30.0f, layerScreenFactor(layer, view));
}

// Centre of a handle in layer space, with the origin in the middle of the layer and y pointing up.
// The margin is shared by opposite sides: w = 100 and margin = 10 put the right-hand handles at x
// = 55. An unknown handle gives the origin.
TFloatPoint layerHandleCentre(int handle, float w, float h, float margin, float rotationDistance) {
    const float a = (w + margin) / 2.0f, c = (h + margin) / 2.0f;
    switch (handle) {
    case kHandleTopLeft:
        return {-a, c};
    case kHandleTopRight:
        return {a, c};
    case kHandleBottomRight:
        return {a, -c};
    case kHandleBottomLeft:
        return {-a, -c};
    case kHandleTop:
        return {0.0f, c};
    case kHandleRight:
        return {a, 0.0f};
    case kHandleBottom:
        return {0.0f, -c};
    case kHandleLeft:
        return {-a, 0.0f};
    case kHandleRotate:
        return {0.0f, c + rotationDistance};
    default:
        return {};
    }
}

TFloatPoint projectLayerPoint(const T3DBitmapLayer& layer, const TLayerView& view, float x,
                              float y) {
    return projectPixelPoint(view.projection, view.view, layer.world(), x, y, view.renderWidth,
                             view.renderHeight);
}

// The corner order here is the one the TProjectiveTransform constructor depends on; changing it
// would mirror or twist the mapping.
TQuad layerCornerQuad(const T3DBitmapLayer& layer, const TLayerView& view, float margin) {
    const float a = (layer.bounds().width() + margin) / 2.0f;
    const float c = (layer.bounds().height() + margin) / 2.0f;
    return {projectLayerPoint(layer, view, -a, c), projectLayerPoint(layer, view, a, c),
            projectLayerPoint(layer, view, a, -c), projectLayerPoint(layer, view, -a, -c)};
}

TQuad layerHandleQuad(const T3DBitmapLayer& layer, const TLayerView& view, int handle,
                      float margin) {
    if (handle < kHandleTopLeft || handle > kHandleRotate)
        return {};
    // The square is laid out in the layer's plane and then projected, so it follows the layer's
    // tilt and rotation.
    const float hs = layerHandleHalfSize(layer, view);
    const TFloatPoint c = layerHandleCentre(handle, layer.bounds().width(), layer.bounds().height(),
                                            margin, layerRotationDistance(layer, view));
    return {projectLayerPoint(layer, view, c.x - hs, c.y + hs),
            projectLayerPoint(layer, view, c.x + hs, c.y + hs),
            projectLayerPoint(layer, view, c.x + hs, c.y - hs),
            projectLayerPoint(layer, view, c.x - hs, c.y - hs)};
}

// The source is the layer at its plain size, centred in the render area: a 100 wide layer in a 400
// wide area starts at 150. The destination is where its corners appear on screen, so reverse()
// yields layer pixels free of scale and rotation.
TProjectiveTransform layerTransformation(const T3DBitmapLayer& layer, const TLayerView& view) {
    const float w = layer.bounds().width(), h = layer.bounds().height();
    const float left = (float(view.renderWidth) - w) / 2.0f;
    const float top = (float(view.renderHeight) - h) / 2.0f;
    return TProjectiveTransform({left, top, left + w, top + h}, layerCornerQuad(layer, view, 0.0f));
}

// Answers what lies under a screen point. The tests run from outside in: the rotation handle is
// looked for only outside the enlarged outline, the other handles only inside it, and the body is
// what remains.
int layerHitTest(const T3DBitmapLayer& layer, const TLayerView& view, int x, int y) {
    if (!layer.visible() || !layer.shownInEditor() || (layer.attached() && !view.hasBackground))
        return kHitNothing;
    const TIntPoint p{x, y};
    const float m = kLayerHandleMargin;
    // The margin is halved per side, so the extra 6 reaches 3 units past the handle centres, which
    // is the half size of a handle at factor 1.
    if (!pointInQuad(p, layerCornerQuad(layer, view, m + 6.0f))) {
        if (layer.locked() || !layer.rotatable() || !layer.selected())
            return kHitNothing;
        return pointInQuad(p, layerHandleQuad(layer, view, kHandleRotate, m)) ? kHitRotate
                                                                              : kHitNothing;
    }
    if (layer.editing() || layer.locked() || !layer.selected())
        return kHitBody;
    // Tested before the resizable check, because on a layer that cannot be resized this handle
    // changes the scale instead.
    if (pointInQuad(p, layerHandleQuad(layer, view, kHandleTopRight, m)))
        return kHitTopRight;
    if (layer.resizable()) {
        // Corners come before edges, so where handles overlap on a small layer the corner wins.
        static constexpr std::pair<int, int> kOrder[] = {{kHandleTopLeft, kHitTopLeft},
                                                         {kHandleBottomRight, kHitBottomRight},
                                                         {kHandleBottomLeft, kHitBottomLeft},
                                                         {kHandleTop, kHitTop},
                                                         {kHandleRight, kHitRight},
                                                         {kHandleBottom, kHitBottom},
                                                         {kHandleLeft, kHitLeft}};
        for (const auto& [handle, code] : kOrder)
            if (pointInQuad(p, layerHandleQuad(layer, view, handle, m)))
                return code;
    }
    return kHitBody;
}

// Moves the edges named by the hit code by the whole drag offset, measured from start rather than
// from current, so repeated calls do not add up. Edges not involved keep their current position,
// and a code that is not a handle returns current unchanged.
TFloatRect resizeLayerBounds(int code, const TFloatRect& start, const TFloatRect& current, int dx,
                             int dy, bool symmetric, int minWidth, int minHeight) {
    TFloatRect r = current;
    const float L = start.left, T = start.top, R = start.right, B = start.bottom;
    const float fx = float(dx), fy = float(dy);
    bool movesLeft = false, movesRight = false, movesTop = false, movesBottom = false;
    switch (code) {
    case kHitTopLeft:
        movesLeft = movesTop = true;
        break;
    case kHitTopRight:
        movesRight = movesTop = true;
        break;
    case kHitBottomRight:
        movesRight = movesBottom = true;
        break;
    case kHitBottomLeft:
        movesLeft = movesBottom = true;
        break;
    case kHitLeft:
        movesLeft = true;
        break;
    case kHitRight:
        movesRight = true;
        break;
    case kHitTop:
        movesTop = true;
        break;
    case kHitBottom:
        movesBottom = true;
        break;
    default:
        return current;
    }
    if (movesLeft) {
        r.left = L + fx;
        // The opposite edge moves the other way to hold the centre: 0..100 dragged right by 10
        // becomes -10..110.
        if (symmetric)
            r.right = R - fx;
    }
    if (movesRight) {
        r.right = R + fx;
        if (symmetric)
            r.left = L - fx;
    }
    if (movesTop) {
        r.top = T + fy;
        if (symmetric)
            r.bottom = B - fy;
    }
    if (movesBottom) {
        r.bottom = B + fy;
        if (symmetric)
            r.top = T - fy;
    }
    const float minW = float(minWidth), minH = float(minHeight);
    if ((movesLeft || movesRight) && r.width() < minW) {
        // Half of what is missing goes to the opposite edge when symmetric: 40..60 with a minimum
        // of 50 lacks 30, so right becomes 75 and left 25, still centred on 50. Otherwise the
        // opposite edge stays and the dragged one stops at the minimum.
        const float shortfall = (minW - r.width()) / 2.0f;
        if (movesLeft) {
            if (symmetric)
                r.right += shortfall;
            r.left = r.right - minW;
        } else {
            if (symmetric)
                r.left -= shortfall;
            r.right = r.left + minW;
        }
    }
    if ((movesTop || movesBottom) && r.height() < minH) {
        // Handled separately from the width, since a corner drag can fall short in either
        // direction or in both.
        const float shortfall = (minH - r.height()) / 2.0f;
        if (movesTop) {
            if (symmetric)
                r.bottom += shortfall;
            r.top = r.bottom - minH;
        } else {
            if (symmetric)
                r.top -= shortfall;
            r.bottom = r.top + minH;
        }
    }
    return r;
}

// New scale for a drag of the top-right handle, or nothing when no usable scale results, in which
// case the caller keeps the present one.
std::optional<float> scaleFromHandleDrag(float halfWidth, float halfHeight, float startScale,
                                         float dx, float dy, float displayScale, float minScale,
                                         float maxScale) {
    if (dx == 0.0f || dy == 0.0f)
        return std::nullopt;
    // The half diagonal with the start scale and display scale divided out; a zero scale makes it
    // 0 and the test below gives up.
    const float d0 = safeDivide(
        safeDivide(std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight), startScale),
        displayScale);
    if (!(d0 > 0.0f))
        return std::nullopt;
    // y grows downward, so dragging right and up enlarges. With half sizes 30 and 40 and both
    // scales 1, d0 is 50; dx = 10 and dy = -10 add 20 / 70.7, giving about 1.28.
    const float scale = startScale + (dx - dy) / (std::numbers::sqrt2_v<float> * d0);
    if (!std::isfinite(scale))
        return std::nullopt;
    return std::clamp(scale, minScale, maxScale);
}

// Pulls angles within 4 degrees of 0, 90, 180 or 270 onto them: 86 to 94 become 90, while 85 and
// 95 stay.
int snapRotation(int v) {
    if (std::abs(v) < 5)
        return 0;
    if (v > 85 && v < 95)
        return 90;
    if (v > 175 && v < 185)
        return 180;
    if (v > 265 && v < 275)
        return 270;
    return v;
}

int rotationFromDrag(TFloatPoint c, TFloatPoint q, TFloatPoint p, int startRotation) {
    // The angle from q to p about c; atan2 stays defined when either point
    // lies on the centre.
    const double qx = double(q.x) - c.x, qy = double(q.y) - c.y;
    const double px = double(p.x) - c.x, py = double(p.y) - c.y;
    const double cross = qx * py - qy * px;
    const double dot = qx * px + qy * py;
    // The cross product is negated because y points down: from a point right of the centre to one
    // above it the angle is +90, so counter-clockwise on screen is positive.
    double angle = std::atan2(-cross, dot) * 180.0 / std::numbers::pi;
    if (angle < 0.0)
        angle += 360.0;
    // The drag angle is added to the rotation at the press and wrapped: 90 on top of 300 gives
    // 390, then 30. Exactly 360 is left as it is.
    int v = int(std::nearbyint(angle)) + startRotation;
    while (v > 360)
        v -= 360;
    return snapRotation(v);
}

int clampTilt(int degrees) {
    return std::clamp(degrees, -45, 45);
}

TFloatRect movedLayerBounds(const TFloatRect& start, float dx, float dy, bool snap, int gridSize) {
    TFloatRect r = start.moved(dx, dy);
    if (snap && gridSize > 0) {
        const float g = float(gridSize);
        // Truncation goes toward zero: with a grid of 10, 27 snaps to 20 and -7 to 0. Right and
        // bottom are rebuilt from the start size, so snapping does not resize the layer.
        r.left = std::trunc(r.left / g) * g;
        r.top = std::trunc(r.top / g) * g;
        r.right = r.left + start.width();
        r.bottom = r.top + start.height();
    }
    return r;
}

// Begins a drag. The stored press point is in different coordinates for each kind of hit, and
// layerMouseMove() must read it in the same ones.
void layerMouseDown(T3DBitmapLayer& layer, TLayerEditHost& host, TMouseButton button,
                    uint32_t shift, int x, int y) {
    const TLayerView view = host.layerView();
    const int code = layerHitTest(layer, view, x, y);
    layer.setTrackMode(uint8_t(code));
    const bool dbl = (shift & kDoubleClick) != 0;
    switch (code) {
    case kHitBody: {
        layer.setSelected(true);
        // Stored ahead of the early returns because layerMouseUp() compares against it after an
        // editing session's press as well.
        layer.setStartBounds(layer.bounds());
        if (layer.editing()) {
            // Kept in the host so that the moves and the release of this press are converted with
            // the same transform.
            host.trackTransformation() = layerTransformation(layer, view);
            const TIntPoint local = toLocalPixels(host.trackTransformation(), x, y);
            host.layerMouseDown(layer, button, shift, local.x, local.y);
            return;
        }
        if (layer.locked()) {
            // A locked layer can be selected by a click but not dragged.
            layer.setTrackMode(kHitNothing);
            return;
        }
        if (dbl) {
            // Cleared so that moves following a double click do not drag the layer.
            layer.setTrackMode(kHitNothing);
            layer.dblClick();
        }
        layer.setStartRotations(layer.rotationX(), layer.rotationY(), layer.rotationZ());
        // Attached layers are measured in background coordinates, others in screen pixels.
        layer.setPressPoint(layer.attached() ? host.mapToBackground(x, y) : TIntPoint{x, y});
        if (T3DLayerList* list = host.editLayers()) {
            for (int i = 0; i < list->layerCount(); ++i) {
                T3DBitmapLayer* other = list->layerAt(i);
                if (other && movesWithGroup(*other, layer))
                    other->setStartBounds(other->bounds());
            }
        }
        // Just one thing happens per double click: text editing if possible, else rotation is
        // reset, else scale. A rotated and scaled layer without editable text therefore needs two.
        // With several layers selected none of this applies.
        if (dbl && selectedCount(host) < 2) {
            if (layer.canEditText()) {
                layer.setEditing(true);
            } else if (layer.rotationX() != 0 || layer.rotationY() != 0 || layer.rotationZ() != 0) {
                layer.setRotationX(0);
                layer.setRotationY(0);
                layer.setRotationZ(0);
            } else if (layer.scale() != 1.0f) {
                layer.setScale(1.0f);
            }
        }
        break;
    }
    case kHitTopLeft:
    case kHitTopRight:
    case kHitBottomRight:
    case kHitBottomLeft:
    case kHitLeft:
    case kHitRight:
    case kHitTop:
    case kHitBottom:
        // Taken once at the press: resizing changes the layer's bounds, and a transform rebuilt
        // during the drag would shift the reference the press point was measured in.
        host.trackTransformation() = layerTransformation(layer, view);
        layer.setPressPoint(truncated(host.trackTransformation().reverse(float(x), float(y))));
        layer.setStartBounds(layer.bounds());
        layer.setStartScale(layer.scale());
        break;
    case kHitRotate:
        host.trackTransformation() = layerTransformation(layer, view);
        layer.setPressPoint(truncated(host.trackTransformation().reverse(float(x), float(y))));
        // Only the z start is renewed; the x and y starts are passed through unchanged.
        layer.setStartRotations(layer.startRotationX(), layer.startRotationY(), layer.rotationZ());
        break;
    default:
        break;
    }
}

// Continues the drag chosen by the track mode; with no mode set it does nothing.
void layerMouseMove(T3DBitmapLayer& layer, TLayerEditHost& host, uint32_t shift, int x, int y) {
    const TLayerView view = host.layerView();
    const int code = layer.trackMode();
    const TIntPoint press = layer.pressPoint();
    if (code == kHitBody) {
        if (layer.editing()) {
            const TIntPoint local = toLocalPixels(host.trackTransformation(), x, y);
            host.layerMouseMove(layer, shift, local.x, local.y);
            return;
        }
        float dx, dy;
        if (layer.attached()) {
            const TIntPoint p = host.mapToBackground(x, y);
            dx = float(p.x - press.x);
            dy = float(p.y - press.y);
        } else {
            // Screen distance is turned into layer units: 10 pixels at a display scale of 0.5 move
            // the layer by 20.
            dx = safeDivide(float(x - press.x), view.displayScale);
            dy = safeDivide(float(y - press.y), view.displayScale);
        }
        if (shift & kLeftButton) {
            const bool snap = host.snapToGrid();
            const int grid = host.gridSize();
            layer.setBounds(movedLayerBounds(layer.startBounds(), dx, dy, snap, grid));
            if (T3DLayerList* list = host.editLayers()) {
                for (int i = 0; i < list->layerCount(); ++i) {
                    T3DBitmapLayer* other = list->layerAt(i);
                    if (!other || !movesWithGroup(*other, layer))
                        continue;
                    // While the flag is set, layerIsTracking() answers true for the follower, so
                    // code reached from setBounds() can tell that it is being moved.
                    other->setGroupMoving(true);
                    other->setBounds(movedLayerBounds(other->startBounds(), dx, dy, snap, grid));
                    other->setGroupMoving(false);
                }
            }
        } else if (!layer.attached() && layer.canTilt()) {
            // Without the left button the drag tilts, one degree per unit of distance counted from
            // the start rotation and limited to 45 either way.
            layer.setRotationX(clampTilt(layer.startRotationX() - int(std::trunc(dy))));
            layer.setRotationY(clampTilt(layer.startRotationY() - int(std::trunc(dx))));
            host.cancelObjectMenu();
        }
        return;
    }
    // The range check needs the eight resize codes to lie between these two values, with no other
    // code among them.
    if (code >= kHitTopLeft && code <= kHitBottom) {
        const TFloatPoint local = host.trackTransformation().reverse(float(x), float(y));
        if (code == kHitTopRight && !layer.resizable()) {
            const TFloatRect& s = layer.startBounds();
            const auto scale =
                scaleFromHandleDrag(s.width() / 2.0f, s.height() / 2.0f, layer.startScale(),
                                    safeDivide(local.x - float(press.x), view.displayScale),
                                    safeDivide(local.y - float(press.y), view.displayScale),
                                    view.displayScale, 0.1f, 6.0f);
            if (scale)
                layer.setScale(*scale);
            return;
        }
        // Truncating before subtracting matches how the press point was stored.
        const int dx = int(std::trunc(local.x)) - press.x;
        const int dy = int(std::trunc(local.y)) - press.y;
        // A scaled or rotated layer is resized about its centre. For an attached layer only the
        // scale decides this, not the rotation.
        const bool transformed =
            layer.scale() != 1.0f ||
            (!layer.attached() &&
             (layer.rotationX() != 0 || layer.rotationY() != 0 || layer.rotationZ() != 0));
        layer.setBounds(resizeLayerBounds(code, layer.startBounds(), layer.bounds(), dx, dy,
                                          transformed, layer.minWidth(), layer.minHeight()));
        return;
    }
    if (code == kHitRotate) {
        const TProjectiveTransform& t = host.trackTransformation();
        const TFloatRect& src = t.source();
        // Centre, press point and pointer are all in source pixels, so the angle is measured on
        // the flat layer, whatever its tilt.
        const TFloatPoint c{(src.left + src.right) / 2.0f, (src.top + src.bottom) / 2.0f};
        const TFloatPoint p = t.reverse(float(x), float(y));
        layer.setRotationZ(
            rotationFromDrag(c, {float(press.x), float(press.y)}, p, layer.startRotationZ()));
    }
}

// Ends the drag. An editing layer gets its release first, in layer pixels.
void layerMouseUp(T3DBitmapLayer& layer, TLayerEditHost& host, TMouseButton button, uint32_t shift,
                  int x, int y) {
    if (layer.editing()) {
        const TIntPoint local = toLocalPixels(host.trackTransformation(), x, y);
        host.layerMouseUp(layer, button, shift, local.x, local.y);
    }
    // A body click that leaves the bounds as they were at the press causes no change notice. The
    // mode is read here, so it must be cleared afterwards.
    if (layer.trackMode() != kHitNothing && !(layer.bounds() == layer.startBounds()))
        host.layerChanged();
    layer.setTrackMode(kHitNothing);
}

// True for the layer under the mouse during a drag and for a follower while its bounds are being
// set.
bool layerIsTracking(const T3DBitmapLayer& layer) {
    return layer.groupMoving() || layer.trackMode() != kHitNothing;
}

} // namespace sc
