// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/picture_parts.h"

#include <gtest/gtest.h>
#include <random>

using namespace sc;

namespace {

// Checks how a list of changed rectangles is reduced to a few boxes, together with the bounds and
// area helpers. covers() asks for one box that holds the whole rectangle, so a rectangle split
// across two boxes counts as not covered; a shared edge is allowed. The large test generates its
// rectangles and checks rules instead of exact boxes: the number of boxes, full cover and a limit
// on the total area.
bool covers(const std::vector<PixelRect>& boxes, const PixelRect& r) {
    for (const PixelRect& b : boxes)
        if (b.left <= r.left && b.top <= r.top && r.right <= b.right && r.bottom <= b.bottom)
            return true;
    return false;
}

} // namespace

TEST(PictureParts, FewRectanglesStayAsTheyAre) {
    const std::vector<PixelRect> rects = {{0, 0, 10, 10}, {50, 50, 60, 70}};
    EXPECT_EQ(coverRects(rects, 4), rects);
    EXPECT_EQ(coverRects(rects, 2), rects);
    // Two rectangles with a limit of one become their common bounds, gap included.
    EXPECT_EQ(coverRects(rects, 1), (std::vector<PixelRect>{{0, 0, 60, 70}}));
    // Empty rectangles are no change.
    EXPECT_TRUE(coverRects(std::vector<PixelRect>{{5, 5, 5, 9}}, 4).empty());
    EXPECT_TRUE(coverRects({}, 4).empty());
}

TEST(PictureParts, ManyRectanglesBecomeAtMostTheLimitAndStillCoverEveryOne) {
    struct Case {
        const char* what;
        int clusters;
        int limit;
        size_t expectedMost;
    };
    // Lines of text changed in one window, or in two windows far apart.
    const Case cases[] = {{"one window", 1, 4, 1},
                          {"two windows", 2, 4, 2},
                          {"two windows, one part", 2, 1, 1},
                          {"four windows", 4, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fixed seed gives the same rectangles on each run, so a failure can be repeated.
        std::mt19937 rng(7);
        std::vector<PixelRect> rects;
        for (int k = 0; k < c.clusters; ++k) {
            const int x0 = (k % 2) * 1200, y0 = (k / 2) * 700;
            for (int line = 0; line < 16; ++line)
                for (int run = 0; run < 5; ++run) {
                    const int l = x0 + run * 80 + int(rng() % 20);
                    rects.push_back({l, y0 + line * 18, l + 40, y0 + line * 18 + 12});
                }
        }
        const std::vector<PixelRect> boxes = coverRects(rects, c.limit);
        EXPECT_LE(boxes.size(), c.expectedMost);
        EXPECT_LE(boxes.size(), size_t(c.limit));
        for (const PixelRect& r : rects)
            EXPECT_TRUE(covers(boxes, r));
        // Far-apart windows are not joined into one box over the gap.
        if (c.limit >= c.clusters) {
            // A window's rectangles span at most 379 by 282 pixels, so one box each stays under
            // 500 * 320 = 160000. One box over two windows would be at least 1541 * 282 = 434562,
            // above the 320000 allowed.
            EXPECT_LT(rectsArea(boxes), int64_t(c.clusters) * 500 * 320);
        }
    }
}

TEST(PictureParts, BoundsAndArea) {
    const std::vector<PixelRect> rects = {{10, 20, 30, 40}, {0, 5, 4, 6}};
    EXPECT_EQ(rectsBounds(rects), (PixelRect{0, 5, 30, 40}));
    EXPECT_EQ(rectsArea(rects), 400 + 4);
    EXPECT_EQ(rectsBounds({}), PixelRect{});
}
