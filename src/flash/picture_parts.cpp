// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/picture_parts.h"

#include <algorithm>

namespace sc {

namespace {

// Negative sides count as zero, so two of them cannot multiply to a positive area. The product is
// formed in 64 bits.
int64_t areaOf(const PixelRect& r) {
    return int64_t(std::max(r.width(), 0)) * std::max(r.height(), 0);
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A split is taken only when the two boxes leave out at least this share of
// the area of the one box around both.
constexpr int64_t kSplitSavingPercent = 15;

// Splits greedily and recursively, adding at most max(budget, 1) boxes to out. The list passed as
// rects is reordered and shortened on the way, so the caller must not rely on it afterwards.
void cover(std::vector<PixelRect>& rects, int budget, std::vector<PixelRect>& out) {
    const PixelRect box = rectsBounds(rects);
    if (budget <= 1 || rects.size() < 2) {
        out.push_back(box);
        return;
    }
    // The best cut of the rectangles, sorted by their centres along x or y,
    // into a first and a second group.
    int64_t bestCost = areaOf(box);
    int bestAxis = -1;
    size_t bestAt = 0;
    std::vector<PixelRect> sorted = rects;
    // prefix[i] is the area of the box around sorted[0] to sorted[i], so one sweep from each end
    // prices all cuts of an axis.
    std::vector<int64_t> prefix(rects.size());
    for (int axis = 0; axis < 2; ++axis) {
        std::sort(sorted.begin(), sorted.end(), [axis](const PixelRect& a, const PixelRect& b) {
            return axis == 0 ? a.left + a.right < b.left + b.right
                             : a.top + a.bottom < b.top + b.bottom;
        });
        PixelRect acc = sorted.front();
        for (size_t i = 0; i < sorted.size(); ++i) {
            acc = unite(acc, sorted[i]);
            prefix[i] = areaOf(acc);
        }
        acc = sorted.back();
        // A cut at i puts i rectangles in the first group. Stopping before 0 keeps both groups
        // non-empty.
        for (size_t i = sorted.size() - 1; i > 0; --i) {
            acc = unite(acc, sorted[i]);
            const int64_t cost = prefix[i - 1] + areaOf(acc);
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = axis;
                bestAt = i;
            }
        }
    }
    // With a box of 1000 pixels, two boxes of 850 together are still split, while 851 stay one
    // box.
    if (bestAxis < 0 || bestCost * 100 > areaOf(box) * (100 - kSplitSavingPercent)) {
        out.push_back(box);
        return;
    }
    // After the loop sorted is in y order, so rects is put in the order of the chosen axis before
    // bestAt is applied.
    std::sort(rects.begin(), rects.end(), [bestAxis](const PixelRect& a, const PixelRect& b) {
        return bestAxis == 0 ? a.left + a.right < b.left + b.right
                             : a.top + a.bottom < b.top + b.bottom;
    });
    std::vector<PixelRect> second(rects.begin() + std::ptrdiff_t(bestAt), rects.end());
    rects.resize(bestAt);
    // The budget is at least 2 here, so both halves get at least one box; 5 becomes 2 and 3.
    const int firstBudget = budget / 2;
    cover(rects, firstBudget, out);
    cover(second, budget - firstBudget, out);
}

} // namespace

int64_t rectsArea(std::span<const PixelRect> rects) {
    int64_t total = 0;
    for (const PixelRect& r : rects)
        total += areaOf(r);
    return total;
}

PixelRect rectsBounds(std::span<const PixelRect> rects) {
    if (rects.empty())
        return {};
    PixelRect box = rects.front();
    for (const PixelRect& r : rects.subspan(1))
        box = unite(box, r);
    return box;
}

std::vector<PixelRect> coverRects(std::span<const PixelRect> rects, int maxParts) {
    std::vector<PixelRect> out;
    std::vector<PixelRect> kept;
    kept.reserve(rects.size());
    // Empty rectangles are dropped first, as they would use up parts and stretch the bounding
    // boxes.
    for (const PixelRect& r : rects)
        if (r.width() > 0 && r.height() > 0)
            kept.push_back(r);
    if (kept.empty())
        return out;
    // Few enough already: each stays a picture of its own.
    if (int64_t(kept.size()) <= std::max(maxParts, 1))
        return kept;
    cover(kept, std::max(maxParts, 1), out);
    return out;
}

} // namespace sc
