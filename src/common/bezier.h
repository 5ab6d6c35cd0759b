// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace sc {

// A point in signed 16.16 fixed point.
struct FixedPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const FixedPoint&, const FixedPoint&) = default;
};

constexpr int32_t kFixedOne = 1 << 16;

inline int32_t toFixed(double v) {
    return int32_t(v * kFixedOne);
}
inline double fromFixed(int32_t v) {
    return double(v) / kFixedOne;
}
inline FixedPoint fixedPoint(double x, double y) {
    return {toFixed(x), toFixed(y)};
}

// Sub-segments whose control polygon (sum of the Manhattan lengths of its
// three edges) is at most this long are drawn as straight lines: 8 pixels.
constexpr int64_t kBezierFlatness = int64_t(8) << 16;

// Flattens a chain of cubic Bezier segments (start point, then per segment
// two control points and an end point: 3n + 1 points) into a polyline from
// the start of the curve to its end. Returns false and leaves `points`
// untouched when the input has fewer than 2 points or is not 3n + 1 long.
bool flattenBezier(const std::vector<FixedPoint>& controlPoints, std::vector<FixedPoint>& points);

} // namespace sc
