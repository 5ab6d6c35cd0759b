// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bezier.h"

#include <cstdlib>

namespace sc {

namespace {

// Midpoint with each coordinate halved toward zero; the sum is taken in 64
// bits so coordinates near the int32 limits do not overflow.
FixedPoint mid(const FixedPoint& a, const FixedPoint& b) {
    return {int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

int64_t manhattan(const FixedPoint& a, const FixedPoint& b) {
    return std::llabs(int64_t(b.x) - a.x) + std::llabs(int64_t(b.y) - a.y);
}

bool flatEnough(const FixedPoint& p0, const FixedPoint& p1, const FixedPoint& p2,
                const FixedPoint& p3) {
    return manhattan(p0, p1) + manhattan(p1, p2) + manhattan(p2, p3) <= kBezierFlatness;
}

// Appends the end points of the accepted sub-segments of (p0..p3); the start
// point is already in `out`.
void subdivide(const FixedPoint& p0, const FixedPoint& p1, const FixedPoint& p2,
               const FixedPoint& p3, std::vector<FixedPoint>& out) {
    if (p0 == p1 && p2 == p3) {
        out.push_back(p3);
        return;
    }
    const FixedPoint q0 = mid(p0, p1);
    const FixedPoint q1 = mid(p1, p2);
    const FixedPoint q2 = mid(p2, p3);
    const FixedPoint r0 = mid(q0, q1);
    const FixedPoint r1 = mid(q1, q2);
    const FixedPoint s = mid(r0, r1);
    // Each half's polygon is shorter than its parent's, so the recursion is
    // bounded by the coordinate range (under 20 levels).
    if (flatEnough(p0, q0, r0, s))
        out.push_back(s);
    else
        subdivide(p0, q0, r0, s, out);
    if (flatEnough(s, r1, q2, p3))
        out.push_back(p3);
    else
        subdivide(s, r1, q2, p3, out);
}

} // namespace

bool flattenBezier(const std::vector<FixedPoint>& controlPoints, std::vector<FixedPoint>& points) {
    const size_t n = controlPoints.size();
    if (n < 2 || (n - 1) % 3 != 0)
        return false;
    std::vector<FixedPoint> out;
    out.reserve(64);
    out.push_back(controlPoints[0]);
    for (size_t i = 0; i + 3 < n; i += 3)
        subdivide(controlPoints[i], controlPoints[i + 1], controlPoints[i + 2],
                  controlPoints[i + 3], out);
    points = std::move(out);
    return true;
}

} // namespace sc
