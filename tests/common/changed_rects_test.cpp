// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/changed_rects.h"

#include "common/bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

using namespace sc;

namespace {

constexpr int kW = 40;
constexpr int kH = 20;

// Builds an opaque image in which red holds the column and green the row, so no two pixels are
// equal at the sizes used here and comparing the wrong row or column shows up as a difference.
QImage base(int w = kW, int h = kH) {
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x, y, 7, 255));
    return img;
}

// `img` with the pixels at `points` changed in the colour channels only.
QImage changed(const QImage& img, const std::vector<std::pair<int, int>>& points) {
    // The copy leaves `img` untouched. Flipping all colour bits always changes a pixel, but a
    // point listed twice is flipped back, so random point lists may contain places that end up
    // unchanged.
    QImage out = img.copy();
    for (auto [x, y] : points)
        out.setPixel(x, y, out.pixel(x, y) ^ 0x00FFFFFFu);
    return out;
}

// Writes the rectangles as text, which makes failures readable and also makes their order part of
// the comparison.
std::string show(const RectsArray& rects) {
    std::string s;
    for (const auto& r : rects)
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    return s;
}

} // namespace

TEST(ChangedRects, Cases) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> points;
        // Right and bottom are exclusive, so pixel (5, 7) gives {5, 7, 6, 8}. Neighbouring changed
        // rows form one band, and each rectangle takes the full height of its band: changes at (2,
        // 5) and (30, 6) both give rectangles from row 5 to 7.
        RectsArray expected;
    } cases[] = {
        {"identical", {}, {}},
        {"one pixel", {{5, 7}}, {{5, 7, 6, 8}}},
        {"first pixel", {{0, 0}}, {{0, 0, 1, 1}}},
        {"5 equal columns between: merged", {{10, 3}, {16, 3}}, {{10, 3, 17, 4}}},
        {"6 equal columns between: apart", {{10, 3}, {17, 3}}, {{10, 3, 11, 4}, {17, 3, 18, 4}}},
        {"chain of near runs", {{1, 2}, {7, 2}, {13, 2}, {30, 2}}, {{1, 2, 14, 3}, {30, 2, 31, 3}}},
        {"last row", {{3, kH - 1}}, {{3, kH - 1, 4, kH}}},
        {"last column", {{kW - 1, 4}}, {{kW - 1, 4, kW, 5}}},
        {"last column and near run", {{kW - 3, 4}, {kW - 1, 4}}, {{kW - 3, 4, kW, 5}}},
        {"band of two rows, columns apart", {{2, 5}, {30, 6}}, {{2, 5, 3, 7}, {30, 5, 31, 7}}},
        {"two bands", {{4, 1}, {4, 9}, {20, 9}}, {{4, 1, 5, 2}, {4, 9, 5, 10}, {20, 9, 21, 10}}},
        {"whole last row",
         {{0, kH - 1}, {kW - 1, kH - 1}},
         {{0, kH - 1, 1, kH}, {kW - 1, kH - 1, kW, kH}}},
    };
    QImage prev = base();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RectsArray rects = {{9, 9, 9, 9}}; // cleared first
        findChangedRects(prev, changed(prev, c.points), rects);
        EXPECT_EQ(show(rects), show(c.expected));
    }
}

// The helper `changed` leaves alpha alone, so a difference in that channel needs its own test.
TEST(ChangedRects, AlphaAloneIsAChange) {
    QImage prev = base();
    QImage cur = prev.copy();
    cur.setPixel(8, 8, qRgba(8, 8, 7, 254));
    EXPECT_EQ(findChangedRects(prev, cur), (RectsArray{{8, 8, 9, 9}}));
}

TEST(ChangedRects, CoverEveryChangeWithoutOverlap) {
    // The fixed seed repeats the same rounds on every run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    QImage prev = base(61, 33);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::pair<int, int>> points;
        // From 0 to 11 points, so rounds without any change can occur too.
        int n = int(rng() % 12);
        for (int i = 0; i < n; ++i)
            points.emplace_back(int(rng() % 61), int(rng() % 33));
        QImage cur = changed(prev, points);
        RectsArray rects = findChangedRects(prev, cur);
        // Counts for every pixel how many rectangles contain it.
        std::vector<int> cover(61 * 33, 0);
        for (const auto& r : rects) {
            // Must come before the counting loops, because a rectangle outside the image would
            // index past the end of `cover`.
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 61 && r.bottom <= 33);
            ASSERT_TRUE(r.left < r.right && r.top < r.bottom);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ++cover[size_t(y * 61 + x)];
        }
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 61; ++x) {
                // Zero or one is fine for an unchanged pixel, since merged runs and bands also
                // take in equal pixels. A changed one needs exactly one rectangle.
                int c = cover[size_t(y * 61 + x)];
                ASSERT_LE(c, 1) << "overlap at " << x << "," << y;
                if (prev.pixel(x, y) != cur.pixel(x, y)) {
                    ASSERT_EQ(c, 1) << "uncovered change at " << x << "," << y;
                }
            }
    }
}

// The rule spelled out column by column, to hold the quick scan against.
RectsArray referenceRects(const QImage& a, const QImage& b) {
    // Expects two images of the same size. It compares single pixels and favours plainness over
    // speed.
    RectsArray rects;
    const int w = a.width(), h = a.height();
    auto rowDiffers = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
        return false;
    };
    // No step in the loop header: an equal row advances y by one, and a band moves it straight to
    // the row below the band.
    for (int y = 0; y < h;) {
        if (!rowDiffers(y)) {
            ++y;
            continue;
        }
        int bottom = y;
        while (bottom < h && rowDiffers(bottom))
            ++bottom;
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < w; ++x) {
            // A column counts as changed if it differs in at least one row of the band.
            bool column = false;
            for (int r = y; r < bottom; ++r)
                column = column || a.pixel(x, r) != b.pixel(x, r);
            if (!column)
                continue;
            // `second` is the exclusive right edge, so the difference is the number of equal
            // columns between. After a run ending at column 10, a change at 16 gives 16 - 11 = 5
            // and is merged, while 17 gives 6 and starts a new run.
            if (!runs.empty() && x - runs.back().second <= 5)
                runs.back().second = x + 1;
            else
                runs.emplace_back(x, x + 1);
        }
        // Left to right within a band, and bands from top to bottom. The text comparison in the
        // next test depends on this order.
        for (auto [left, right] : runs)
            rects.push_back({left, y, right, bottom});
        y = bottom;
    }
    return rects;
}

TEST(ChangedRects, MatchesTheColumnRuleOnScatteredAndWideChanges) {
    std::mt19937 rng(777);
    for (int round = 0; round < 150; ++round) {
        // Sizes go from a single pixel up to 90 by 12, so images narrower than the merge distance
        // are covered as well.
        const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 12);
        QImage prev = base(w, h);
        std::vector<std::pair<int, int>> points;
        // Scattered pixels, and now and then runs that reach the row's ends.
        for (int i = int(rng() % 10); i > 0; --i)
            points.emplace_back(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
        // Every third round changes one pixel in each column from a random start to the right
        // edge, in random rows, which gives long runs that touch the border.
        if (round % 3 == 0)
            for (int x = int(rng() % unsigned(w)); x < w; ++x)
                points.emplace_back(x, int(rng() % unsigned(h)));
        const QImage cur = changed(prev, points);
        ASSERT_EQ(show(findChangedRects(prev, cur)), show(referenceRects(prev, cur)))
            << "round " << round << " " << w << "x" << h;
    }
}

TEST(ChangedRects, SizeChangeIsOneRectangle) {
    // When the sizes differ, the pixels are not compared: the result is the whole new image, 12 by
    // 8. A null new image has no area and gives no rectangle.
    EXPECT_EQ(findChangedRects(base(10, 10), base(12, 8)), (RectsArray{{0, 0, 12, 8}}));
    EXPECT_TRUE(findChangedRects(base(10, 10), QImage()).empty());
}

TEST(SameBitmaps, Tolerance) {
    QImage a = base();
    // Exactly three differing pixels. The tolerance is the number of differing pixels still
    // accepted, so 2 fails and 3 passes.
    QImage three = changed(a, {{1, 1}, {2, 1}, {3, 9}});
    EXPECT_TRUE(sameBitmaps(a, a.copy(), 0));
    EXPECT_FALSE(sameBitmaps(a, three, 0));
    EXPECT_FALSE(sameBitmaps(a, three, 2));
    EXPECT_TRUE(sameBitmaps(a, three, 3));
    // No tolerance makes up for a different size, and a null image equals nothing, not even
    // another null image.
    EXPECT_FALSE(sameBitmaps(a, base(kW, kH + 1), 1000));
    EXPECT_FALSE(sameBitmaps(QImage(), QImage(), 0));
    EXPECT_FALSE(sameBitmaps(a, QImage(), 0));
    // another pixel format is compared by value
    EXPECT_TRUE(sameBitmaps(a, a.convertToFormat(QImage::Format_RGB32), 0));
}

TEST(SameBitmaps, RowAndColumn) {
    QImage a = base();
    // The only difference is at column 6, row 4; the row and column checks below are built around
    // it.
    QImage b = changed(a, {{6, 4}});
    EXPECT_TRUE(sameBitmapRow(a, b, 3));
    EXPECT_FALSE(sameBitmapRow(a, b, 4));
    // Rows outside the image compare as different instead of being read, and so do images of
    // unequal width.
    EXPECT_FALSE(sameBitmapRow(a, b, kH));
    EXPECT_FALSE(sameBitmapRow(a, b, -1));
    EXPECT_FALSE(sameBitmapRow(a, base(kW + 1, kH), 0));

    // The arguments after the images are the column, the exclusive bottom row and the first row.
    // Rows 0 to 19 include the change in row 4, while starting at row 5 leaves it out.
    EXPECT_FALSE(sameBitmapColumn(a, b, 6, kH, 0));
    EXPECT_TRUE(sameBitmapColumn(a, b, 6, 4, 0)); // bottom row is exclusive
    EXPECT_TRUE(sameBitmapColumn(a, b, 6, kH, 5));
    EXPECT_TRUE(sameBitmapColumn(a, b, 5, kH, 0));
    // A column or bottom row beyond the image gives false, just as with rows. For the bottom, kH
    // itself is still allowed because it is exclusive.
    EXPECT_FALSE(sameBitmapColumn(a, b, kW, kH, 0));
    EXPECT_FALSE(sameBitmapColumn(a, b, 6, kH + 1, 0));
}
