// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bezier.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

using namespace sc;

namespace {

// Measures how far a flattened point lies from the exact cubic, by trying 100001 evenly spaced
// parameters and keeping the smallest distance. Since the samples lie on the curve, the result can
// come out slightly too large but, rounding aside, not too small, so a passing check is
// trustworthy.
double distanceToCubic(const FixedPoint& p, const FixedPoint c[4]) {
    double best = 1e300;
    for (int i = 0; i <= 100000; ++i) {
        const double t = i / 100000.0;
        const double u = 1 - t;
        // Bernstein weights: they sum to 1, and t = 0 gives c[0] while t = 1 gives c[3].
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const double x = b0 * fromFixed(c[0].x) + b1 * fromFixed(c[1].x) + b2 * fromFixed(c[2].x) +
                         b3 * fromFixed(c[3].x);
        const double y = b0 * fromFixed(c[0].y) + b1 * fromFixed(c[1].y) + b2 * fromFixed(c[2].y) +
                         b3 * fromFixed(c[3].y);
        best = std::min(best, std::hypot(x - fromFixed(p.x), y - fromFixed(p.y)));
    }
    return best;
}

} // namespace

TEST(Bezier, BadControlPolygonsLeaveTheResultUntouched) {
    // A recognisable old value, so that clearing the output before checking the input would be
    // noticed.
    const std::vector<FixedPoint> keep = {fixedPoint(9, 9)};
    // A usable polygon has 3k + 1 points with k at least 1, such as the 4 and 7 used below. One
    // point fits the formula only with k = 0, which leaves no segment to draw.
    for (size_t n : {0u, 1u, 2u, 3u, 5u, 6u}) {
        SCOPED_TRACE(n);
        std::vector<FixedPoint> points = keep;
        EXPECT_FALSE(flattenBezier(std::vector<FixedPoint>(n, fixedPoint(1, 2)), points));
        EXPECT_EQ(points, keep);
    }
}

TEST(Bezier, StraightSegmentsAreNotSubdivided) {
    std::vector<FixedPoint> points;
    // Even a curve collapsed to one place yields its start and its end, so two equal points are
    // expected.
    ASSERT_TRUE(flattenBezier(std::vector<FixedPoint>(4, fixedPoint(3, 4)), points));
    EXPECT_EQ(points, std::vector<FixedPoint>(2, fixedPoint(3, 4)));

    const FixedPoint a = fixedPoint(0, 0), b = fixedPoint(500, -300);
    // `points` still holds the previous result here. Getting exactly two points back shows that a
    // successful call replaces the contents instead of appending.
    ASSERT_TRUE(flattenBezier({a, a, b, b}, points));
    EXPECT_EQ(points, (std::vector<FixedPoint>{a, b}));
}

TEST(Bezier, CurveIsFollowedFromStartToEnd) {
    // Seven points make two cubics that share c[3]: the first uses c[0] to c[3], the second c[3]
    // to c[6].
    const FixedPoint c[7] = {fixedPoint(0, 0),         fixedPoint(100, 300),  fixedPoint(400, 300),
                             fixedPoint(500, 0),       fixedPoint(600, -300), fixedPoint(-200, -50),
                             fixedPoint(-100.5, 20.25)};
    std::vector<FixedPoint> points;
    ASSERT_TRUE(flattenBezier(std::vector<FixedPoint>(c, c + 7), points));
    ASSERT_GT(points.size(), 10u);
    EXPECT_EQ(points.front(), c[0]);
    EXPECT_EQ(points.back(), c[6]);
    // The joint of the two segments is among the points, in order.
    const auto joint = std::find(points.begin(), points.end(), c[3]);
    // The iterator comparison in the loop below needs a real position, so a missing joint has to
    // stop the test here.
    ASSERT_NE(joint, points.end());
    for (auto it = points.begin(); it != points.end(); ++it) {
        // The joint itself is measured against the first cubic; points after it belong to the
        // second, whose control points start at c + 3.
        const FixedPoint* seg = it <= joint ? c : c + 3;
        EXPECT_LT(distanceToCubic(*it, seg), 0.02);
    }
    // Consecutive points are close: no chord is much longer than the tolerance.
    for (size_t i = 1; i < points.size(); ++i) {
        // The sum of both axis distances is at least the straight distance, so the limit of 8 also
        // bounds the chord length.
        const double d = std::abs(fromFixed(points[i].x - points[i - 1].x)) +
                         std::abs(fromFixed(points[i].y - points[i - 1].y));
        EXPECT_LE(d, 8.0);
    }
}

TEST(Bezier, ExtremeCoordinatesDoNotOverflow) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    // The difference hi - lo is 4294967295, which does not fit in 32 signed bits, so plain int32_t
    // arithmetic on these points would overflow.
    const std::vector<FixedPoint> c = {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}};
    std::vector<FixedPoint> points;
    ASSERT_TRUE(flattenBezier(c, points));
    EXPECT_EQ(points.front(), c.front());
    EXPECT_EQ(points.back(), c.back());
}
