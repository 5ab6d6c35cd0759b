// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/skin_margins.h"

#include "common/bitmap.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Every pixel distinct: red from x, green from y.
QImage gridSkin(int w, int h) {
    // Coordinates up to 25 keep the products within a colour byte. Blue stays at 7, so no pixel of
    // the pattern can equal the magenta marker.
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 10, y * 10, 7, 255));
    return img;
}

} // namespace

TEST(SkinMargins, WithoutMarkersDefaultsAndLeavesSkin) {
    QImage skin = gridSkin(20, 20);
    EXPECT_EQ(findSkinMargins(skin), (SkinMargins{5, 5, 5, 5}));
    // Comparing with a fresh pattern proves that not one pixel was changed.
    EXPECT_EQ(skin, gridSkin(20, 20));
    QImage empty;
    EXPECT_EQ(findSkinMargins(empty), (SkinMargins{5, 5, 5, 5}));
}

TEST(SkinMargins, FindsAndErasesMarkers) {
    // The first marker gives left and top directly; the second gives right and bottom as its
    // distance from the image size. Markers at (3, 4) and (15, 17) in a 20 x 20 skin give 3, 4, 20
    // - 15 = 5 and 20 - 17 = 3.
    struct Case {
        int w, h;
        int x1, y1, x2, y2;
        SkinMargins margins;
    } cases[] = {
        {20, 20, 3, 4, 15, 17, {3, 4, 5, 3}},
        // Second marker in the last column: erased from the left neighbour.
        {20, 20, 3, 4, 19, 18, {3, 4, 1, 2}},
        {2, 4, 1, 1, 1, 3, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        QImage skin = gridSkin(c.w, c.h);
        skin.setPixel(c.x1, c.y1, 0xFFFF00FF);
        skin.setPixel(c.x2, c.y2, 0x40FF00FF); // alpha does not matter
        EXPECT_EQ(findSkinMargins(skin), c.margins) << c.w << " " << c.x2;
        const QImage grid = gridSkin(c.w, c.h);
        // An erased marker takes the colour of its right neighbour, or of the left one in the last
        // column: x 19 of 20 reads column 18. As all pixels differ, the comparison shows which one
        // was copied.
        const int n1 = c.x1 + 1 < c.w ? c.x1 + 1 : c.x1 - 1;
        const int n2 = c.x2 + 1 < c.w ? c.x2 + 1 : c.x2 - 1;
        EXPECT_EQ(skin.pixel(c.x1, c.y1), grid.pixel(n1, c.y1));
        EXPECT_EQ(skin.pixel(c.x2, c.y2), grid.pixel(n2, c.y2));
    }
}

TEST(SkinMargins, DrawScaledKeepsCornersAndStretchesMiddle) {
    const QImage skin = gridSkin(20, 20);
    QImage target = newBitmap(100, 40);
    drawSkinScaled(target, skin);
    // The 10-pixel corners are copied unscaled and everything between them repeats source pixel
    // 10. Column 95 shows source column 95 - 80 = 15, and column 50 shows column 10.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            // The source pixel each target pixel must show.
            const int sx = x < 10 ? x : x >= 90 ? x - 80 : 10;
            const int sy = y < 10 ? y : y >= 30 ? y - 20 : 10;
            ASSERT_EQ(target.pixel(x, y), skin.pixel(sx, sy)) << x << "," << y;
        }
}

TEST(SkinMargins, DrawScaledOntoSmallerTargetAndBlend) {
    // The target is smaller than the skin, yet its outermost pixels must still come from the
    // skin's own corners: (11, 11) shows (19, 19).
    QImage small = newBitmap(12, 12);
    drawSkinScaled(small, gridSkin(20, 20));
    EXPECT_EQ(small.pixel(0, 0), gridSkin(20, 20).pixel(0, 0));
    EXPECT_EQ(small.pixel(11, 11), gridSkin(20, 20).pixel(19, 19));

    QImage half = newBitmap(4, 4);
    half.fill(0x80FFFFFF);
    QImage target = newBitmap(4, 4);
    target.fill(0xFF000000);
    drawSkinScaled(target, half, true);
    // White at alpha 128 over opaque black gives 128 in each colour channel and stays opaque.
    EXPECT_EQ(target.pixel(2, 2), qRgba(128, 128, 128, 255));
    drawSkinScaled(target, half, false);
    // Without blending the pixel is replaced as a whole, its alpha included.
    EXPECT_EQ(target.pixel(2, 2), 0x80FFFFFFu);

    // A null skin must leave the target as it was.
    QImage untouched = newBitmap(4, 4);
    drawSkinScaled(untouched, QImage());
    EXPECT_EQ(untouched, newBitmap(4, 4));
}
