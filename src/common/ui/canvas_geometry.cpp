// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/canvas_geometry.h"

#include "common/bezier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sc {

// Computes the canvas's camera, view rectangles, drag offsets, dot grids, margin bands and path
// arrows from the arguments alone, with no state kept between calls. The background functions
// build on each other: zoomViewRect passes its result through clampViewRect, and backgroundToLocal
// scales by viewZoomFactor. gridDots takes its counts from gridLayout, and both path arrow
// functions pick a tip and leave the barbs to arrowFrom. View rectangles count y downward, while
// local background points count it upward from the centre.
TCanvasMatrices canvasMatrices(const TCanvasViewInput& in) {
    TCanvasMatrices out;
    const float ds = in.displayScale;
    const int scaledW = int(std::nearbyint(float(in.frameWidth) * ds));
    const int scaledH = int(std::nearbyint(float(in.frameHeight) * ds));
    out.usesRenderTarget = in.offScreen || float(in.controlWidth) < float(in.frameWidth) * ds ||
                           float(in.controlHeight) < float(in.frameHeight) * ds;
    if (in.offScreen) {
        out.renderWidth = in.frameWidth;
        out.renderHeight = in.frameHeight;
    } else if (!out.usesRenderTarget) {
        out.renderWidth = in.controlWidth;
        out.renderHeight = in.controlHeight;
    } else {
        // Each side takes the larger of window and scaled frame: a 400 x 800 window with a 512 x
        // 512 frame at scale 1 renders 512 x 800.
        out.renderWidth = std::max(in.controlWidth, scaledW);
        out.renderHeight = std::max(in.controlHeight, scaledH);
    }
    if (!in.offScreen) {
        // The frame is centred in the render area: when the margins round it
        // would leave are odd it would start half a pixel into a pixel, and
        // its pixels would no longer map one for one. The area then takes
        // one pixel more (past the window's right or bottom edge).
        const bool wholeW = float(scaledW) == float(in.frameWidth) * ds;
        const bool wholeH = float(scaledH) == float(in.frameHeight) * ds;
        // Example: a render width of 401 round a frame of 256 leaves 145, which is odd; at 402
        // each margin is 73. A frame whose scaled size is not whole is left alone, as its pixels
        // cannot map one for one anyway.
        if (wholeW && (out.renderWidth - scaledW) % 2 != 0)
            ++out.renderWidth;
        if (wholeH && (out.renderHeight - scaledH) % 2 != 0)
            ++out.renderHeight;
    }

    // d is the distance, in pixels, at which the frame's width fills the field of view. The
    // vertical angle is then taken from the render height at that same distance, so a pixel has
    // the same size in both directions and a larger render area shows more margin instead of a
    // larger frame.
    const double halfFov = double(kCanvasFieldOfView) / 2.0 * std::numbers::pi / 180.0;
    const double d = (in.frameWidth * 0.5) / std::tan(halfFov);
    const int h = in.offScreen ? in.frameHeight : out.renderHeight;
    // A frame without width gives d = 0; the test avoids dividing by it.
    const double fovY = d > 0.0 ? 2.0 * std::atan((h / 2.0) / d) : 0.0;
    out.view = matrixLookAtLH({0.0f, 0.0f, float(-d / kPixelsPerWorldUnit)}, {0.0f, 0.0f, 0.0f},
                              {0.0f, 1.0f, 0.0f});
    // The display scale acts on x and y only and leaves depth alone. Off screen it is left out, as
    // the picture is rendered at the frame's own size.
    if (!in.offScreen)
        out.view = matrixScaling(ds, ds, 1.0f) * out.view;
    float aspect;
    if (in.offScreen)
        aspect = in.frameHeight > 0 ? float(in.frameWidth) / float(in.frameHeight) : 1.0f;
    else
        aspect = out.renderHeight > 0 ? float(out.renderWidth) / float(out.renderHeight) : 1.0f;
    out.projection = matrixPerspectiveFovLH(float(fovY), aspect, kCanvasNearPlane, kCanvasFarPlane);
    return out;
}

// Depth runs from 0 at zNear to 1 at zFar: with planes 1 and 101, z = 51 gives 0.5. The planes
// must differ. A zero width or height gives a zero scale instead of a division by zero.
TMatrix4 matrixOrthoLH(float w, float h, float zNear, float zFar) {
    TMatrix4 m = TMatrix4::identity();
    m(0, 0) = w != 0.0f ? 2.0f / w : 0.0f;
    m(1, 1) = h != 0.0f ? 2.0f / h : 0.0f;
    m(2, 2) = 1.0f / (zFar - zNear);
    m(3, 2) = -zNear / (zFar - zNear);
    return m;
}

float transformZoom(const TFloatRect& view, int backgroundWidth, bool hasBackground) {
    if (!hasBackground || backgroundWidth <= 0)
        return 100.0f;
    return view.width() * 100.0f / float(backgroundWidth);
}

TFloatRect clampViewRect(const TFloatRect& view, int backgroundWidth, int backgroundHeight) {
    if (backgroundWidth <= 0 || backgroundHeight <= 0)
        return view;
    TFloatRect r = view;
    const float bw = float(backgroundWidth), bh = float(backgroundHeight);
    // Shrinking has to come first: a rectangle wider than the background could not satisfy both
    // edges, and the shift for the right edge below would push the left one under 0 again.
    if (r.width() > bw)
        r.right = r.left + bw;
    if (r.height() > bh)
        r.bottom = r.top + bh;
    if (r.left < 0.0f) {
        // The far edge moves first because it needs the old left value: -20..50 becomes 0..70,
        // still 70 wide.
        r.right -= r.left;
        r.left = 0.0f;
    }
    if (r.top < 0.0f) {
        r.bottom -= r.top;
        r.top = 0.0f;
    }
    if (r.right > bw) {
        r.left -= r.right - bw;
        r.right = bw;
    }
    if (r.bottom > bh) {
        r.top -= r.bottom - bh;
        r.bottom = bh;
    }
    return r;
}

TFloatRect zoomViewRect(const TFloatRect& view, float percent, int backgroundWidth,
                        int backgroundHeight) {
    // One percentage sets both sides from the background's size, so the result takes the
    // background's proportions, not those of the old view; only the centre is kept. A 400 x 200
    // background at 50 percent gives 200 x 100.
    percent = std::clamp(percent, 30.0f, 100.0f);
    const float cx = (view.left + view.right) / 2.0f, cy = (view.top + view.bottom) / 2.0f;
    const float w = float(backgroundWidth) * percent / 100.0f;
    const float h = float(backgroundHeight) * percent / 100.0f;
    return clampViewRect({cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f},
                         backgroundWidth, backgroundHeight);
}

// The reciprocal of transformZoom, as a factor: a view 200 wide on a background of 400 gives 2
// here and 50 percent there.
float viewZoomFactor(const TFloatRect& view, int backgroundWidth) {
    if (view.width() <= 0.0f || backgroundWidth <= 0)
        return 1.0f;
    return float(backgroundWidth) / view.width();
}

TFloatPoint backgroundToLocal(float x, float y, const TFloatRect& view, int backgroundWidth,
                              int backgroundHeight) {
    // The horizontal factor serves both axes. With a background 400 wide and a view from 100 to
    // 300 it is 2, so x = 200 lands at -200 + 200 = 0, the centre.
    const float z = viewZoomFactor(view, backgroundWidth);
    const float xs = (x - view.left) * z, ys = (y - view.top) * z;
    return {-float(backgroundWidth) / 2.0f + xs, float(backgroundHeight) / 2.0f - ys};
}

float draggedOffset(float start, float moved, bool snap, int gridSize) {
    float v = moved;
    // Truncation snaps towards 0 on both sides: with a grid of 32, 50 becomes 32 and -50 becomes
    // -32.
    if (snap && gridSize > 0)
        v = std::trunc(v / float(gridSize)) * float(gridSize);
    // Runs on the snapped value, and the test against 0 runs on this result. A start of 15 moved
    // to 30 therefore first returns to 15 and then becomes 0.
    if (std::fabs(v - start) < 20.0f)
        v = start;
    if (std::fabs(v) < 20.0f)
        v = 0.0f;
    return v;
}

float clampBackgroundTurn(float degrees) {
    return std::clamp(degrees, -45.0f, 45.0f);
}

TGridLayout gridLayout(int width, int height, int gridSize) {
    if (width <= 0 || height <= 0 || gridSize <= 0)
        return {};
    // One dot sits on the centre and equally many on each side, so the counts are odd: width 256
    // with grid 50 gives 128 / 50 = 2 a side, 5 columns.
    return {(width / 2) / gridSize * 2 + 1, (height / 2) / gridSize * 2 + 1};
}

std::vector<TFloatPoint> gridDots(int width, int height, int gridSize) {
    const TGridLayout g = gridLayout(width, height, gridSize);
    std::vector<TFloatPoint> dots;
    dots.reserve(size_t(g.cols) * size_t(g.rows));
    // Subtracting the middle index centres the dots: 5 columns at grid 50 run from -100 to 100. An
    // empty layout has 0 rows and leaves the list empty.
    for (int r = 1; r <= g.rows; ++r)
        for (int j = 1; j <= g.cols; ++j)
            dots.push_back({float(gridSize * (j - (g.cols - 1) / 2 - 1)),
                            float(gridSize * (r - (g.rows - 1) / 2 - 1))});
    return dots;
}

std::vector<TMarginBand> marginBands(float fx, float fy, int renderWidth, int renderHeight) {
    std::vector<TMarginBand> bands;
    if (fx < 0.0f && fy < 0.0f)
        return bands;
    const float rw = float(renderWidth), rh = float(renderHeight);
    if (fy > 0.0f) {
        bands.push_back({0.0f, rh / 2.0f - fy / 2.0f, rw, fy});
        bands.push_back({0.0f, -(rh / 2.0f - fy / 2.0f), rw, fy});
    }
    // The side bands are shortened by the top and bottom ones, so corners are not covered twice.
    // For a 400 x 300 area with (72, 22) they are 256 high, centred at x = 164 and -164, between
    // bands centred at y = 139 and -139.
    if (fx > 0.0f) {
        const float h = rh - 2.0f * fy;
        bands.push_back({rw / 2.0f - fx / 2.0f, 0.0f, fx, h});
        bands.push_back({-(rw / 2.0f - fx / 2.0f), 0.0f, fx, h});
    }
    return bands;
}

std::vector<TIntPoint> buildPathCurve(TIntPoint first, TIntPoint last, int kind) {
    if (kind != kPathConcave && kind != kPathConvex)
        return {first, last};
    const double x0 = first.x, y0 = first.y, x1 = last.x, y1 = last.y;
    const double w = x1 - x0 + 1.0, h = y1 - y0 + 1.0;
    // The concave curve going down leaves vertically; its mirror image is
    // the convex one.
    const bool verticalFirst = (kind == kPathConcave) == (h >= 0.0);
    // The first control point lies two thirds along one axis and the second a third along the
    // other, which gives a quarter-turn bend. From (0, 0) to (29, 29), w and h are 30; the concave
    // curve gets (0, 20) and (10, 29), so it leaves vertically and arrives horizontally.
    FixedPoint c1, c2;
    if (verticalFirst) {
        c1 = fixedPoint(x0, y0 + 2.0 * h / 3.0);
        c2 = fixedPoint(x0 + w / 3.0, y1);
    } else {
        c1 = fixedPoint(x0 + 2.0 * w / 3.0, y0);
        c2 = fixedPoint(x1, y0 + h / 3.0);
    }
    std::vector<FixedPoint> flat;
    if (!flattenBezier({fixedPoint(x0, y0), c1, c2, fixedPoint(x1, y1)}, flat))
        return {first, last};
    std::vector<TIntPoint> out;
    out.reserve(flat.size());
    // The points have 16 fraction bits. Adding 2047 lifts only values just below a whole pixel and
    // the shift drops the rest: 4.98 becomes 5, but 4.9 becomes 4.
    for (const FixedPoint& p : flat)
        out.push_back({(p.x + 2047) >> 16, (p.y + 2047) >> 16});
    return out;
}

TPathArrow arrowFrom(TFloatPoint from, TIntPoint tip) {
    const double dx = double(tip.x) - from.x, dy = double(tip.y) - from.y;
    const double len = std::hypot(dx, dy);
    // Coinciding points have no direction; the arrow then points along +x, which avoids dividing
    // by 0.
    const double ux = len > 0.0 ? dx / len : 1.0, uy = len > 0.0 ? dy / len : 0.0;
    // Turns the unit direction and steps 15 back from the tip. From (0, 0) to a tip at (32, 0),
    // the barbs are (18, -5) and (18, 5).
    auto barb = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        const double rx = ux * std::cos(a) - uy * std::sin(a);
        const double ry = ux * std::sin(a) + uy * std::cos(a);
        return TIntPoint{int32_t(std::nearbyint(tip.x - 15.0 * rx)),
                         int32_t(std::nearbyint(tip.y - 15.0 * ry))};
    };
    return {tip, barb(20.0), barb(-20.0)};
}

std::optional<TPathArrow> straightPathArrow(TIntPoint first, TIntPoint last) {
    const double dx = double(last.x) - first.x, dy = double(last.y) - first.y;
    const double len = std::hypot(dx, dy);
    // Truncating means a length of 32.9 still gets no arrow; 33 is the first that does. It also
    // keeps len above 0 for the divisions below.
    if (std::trunc(len) <= 32.0)
        return std::nullopt;
    const TIntPoint tip{int32_t(std::nearbyint(first.x + 32.0 * dx / len)),
                        int32_t(std::nearbyint(first.y + 32.0 * dy / len))};
    return arrowFrom({float(first.x), float(first.y)}, tip);
}

std::optional<TPathArrow> curvePathArrow(const std::vector<TIntPoint>& curve) {
    if (curve.size() <= 7)
        return std::nullopt;
    const TIntPoint first = curve.front();
    int best = -1;
    double bestDiff = 0.0;
    // Looks for the point whose straight distance from the start is nearest to 32; on a tie the
    // earlier one stays. Points that coincide with the start are skipped.
    for (size_t i = 2; i < curve.size(); ++i) {
        if (curve[i] == first)
            continue;
        const double d = std::hypot(double(curve[i].x) - first.x, double(curve[i].y) - first.y);
        const double diff = std::fabs(d - 32.0);
        if (best < 0 || diff < bestDiff) {
            best = int(i);
            bestDiff = diff;
        }
    }
    if (best < 0 || bestDiff >= 64.0)
        return std::nullopt;
    // The direction comes from up to five points earlier, so the arrow follows the bend near its
    // tip. Index 9 looks back to 4, index 2 only to 1.
    const TIntPoint from = curve[size_t(std::max(best - 5, 1))];
    return arrowFrom({float(from.x), float(from.y)}, curve[size_t(best)]);
}

bool pointInRect(TFloatPoint p, const TFloatRect& r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

TFloatRect roundedView(const TFloatRect& view, float grow) {
    // Rounding comes before growing, and with the default rounding mode halves go to even: a left
    // edge of 2.5 with grow 1 becomes 1.
    return {std::nearbyint(view.left) - grow, std::nearbyint(view.top) - grow,
            std::nearbyint(view.right) + grow, std::nearbyint(view.bottom) + grow};
}

std::optional<std::pair<TFloatPoint, TFloatPoint>> clipSegment(TFloatPoint a, TFloatPoint b,
                                                               const TFloatRect& rect) {
    // Liang-Barsky.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // t0..t1 is the part of the segment still inside, as fractions from a to b; each edge can only
    // narrow it.
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.x) - rect.left, double(rect.right) - a.x, double(a.y) - rect.top,
                         double(rect.bottom) - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either wholly outside it or not limited by
        // it. A segment of zero length takes this branch for all four edges.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this edge, a positive one that it leaves.
        // From (-10, 5) to (10, 5) in a rectangle with x from 0 to 8, t0 becomes 0.5 and t1 0.9,
        // which gives x = 0 and x = 8.
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return std::pair{TFloatPoint{float(a.x + t0 * dx), float(a.y + t0 * dy)},
                     TFloatPoint{float(a.x + t1 * dx), float(a.y + t1 * dy)}};
}

} // namespace sc
