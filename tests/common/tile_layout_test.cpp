// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/tile_layout.h"

#include <gtest/gtest.h>

using namespace sc;

TEST(TileLayout, CutsBitmapsIntoRowMajorTiles) {
    // Tile rectangles include their last pixel, and the two fractions say how much of the square
    // texture the tile fills.
    struct Case {
        int w, h, tile;
        std::vector<T3DTileLayout> tiles;
    };
    // A width of 257 leaves one pixel for the second tile, from 256 to 256, which uses 1/256 of
    // its texture. For 300 x 300 the rest is 300 - 256 = 44. If either side is 0 there are no
    // tiles.
    const Case cases[] = {
        {257,
         10,
         256,
         {{{0, 0, 255, 9}, 1.0f, 10 / 256.0f}, {{256, 0, 256, 9}, 1 / 256.0f, 10 / 256.0f}}},
        {300,
         300,
         256,
         {{{0, 0, 255, 255}, 1.0f, 1.0f},
          {{256, 0, 299, 255}, 44 / 256.0f, 1.0f},
          {{0, 256, 255, 299}, 1.0f, 44 / 256.0f},
          {{256, 256, 299, 299}, 44 / 256.0f, 44 / 256.0f}}},
        {64,
         64,
         32,
         {{{0, 0, 31, 31}, 1, 1},
          {{32, 0, 63, 31}, 1, 1},
          {{0, 32, 31, 63}, 1, 1},
          {{32, 32, 63, 63}, 1, 1}}},
        {1, 1, 256, {{{0, 0, 0, 0}, 1 / 256.0f, 1 / 256.0f}}},
        {0, 100, 256, {}},
        {100, 0, 256, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(computeTileLayout(c.w, c.h, c.tile), c.tiles);
    }
}

TEST(TileLayout, TilesAreCentredOnTheWorldOrigin) {
    const auto tiles = computeTileLayout(257, 10, 256);
    // A world unit is 100 pixels and y points up. The centre of 257 x 10 is at (128.5, 5), so the
    // left edge is -128.5 / 100 = -1.285 and the top 0.05.
    const T3DTileQuad first = tileQuad(tiles[0], 257, 10, 256, 200);
    EXPECT_FLOAT_EQ(first.left, -1.285f);
    EXPECT_FLOAT_EQ(first.right, (256 - 128.5f) / 100);
    EXPECT_FLOAT_EQ(first.top, 0.05f);
    EXPECT_FLOAT_EQ(first.bottom, -0.05f);
    // The texture edge is moved outwards by half a texel here; the partial quad below uses the
    // plain fraction.
    EXPECT_FLOAT_EQ(first.uMax, 1.0f + 0.5f / 256);
    EXPECT_EQ(first.alphaTop, 200);
    const T3DTileQuad second = tileQuad(tiles[1], 257, 10, 256, 200);
    EXPECT_FLOAT_EQ(second.right, 1.285f);
}

TEST(TileLayout, PartialDrawingStretchesAndFades) {
    const auto tiles = computeTileLayout(100, 40, 256);
    ASSERT_EQ(tiles.size(), 1u);
    const TIntRect src{0, 0, 99, 39}; // inclusive
    // The target's right edge is exclusive, unlike the source's. With the bitmap's centre at (50,
    // 20), the edges 0 and 200 become -0.5 and (200 - 50) / 100 = 1.5. Fading starts from 0 at the
    // top.
    const auto q = tileRectQuad(tiles[0], 100, 40, src, {0, 0, 200, 80}, 255, true);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->alphaTop, 0);
    EXPECT_EQ(q->alphaBottom, 191); // trunc(255 x 3 / 4)
    EXPECT_FLOAT_EQ(q->left, -0.5f);
    EXPECT_FLOAT_EQ(q->right, 1.5f);
    EXPECT_FLOAT_EQ(q->uMax, 100 / 256.0f);

    // Skipping the first 20 rows moves the texture start to 20/256, and without fading the given
    // alpha is used as it is.
    const auto plain =
        tileRectQuad(tiles[0], 100, 40, {0, 20, 99, 39}, {0, 0, 100, 20}, 128, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->alphaTop, 128);
    EXPECT_FLOAT_EQ(plain->vMin, 20 / 256.0f);
    // A source that misses the tile draws nothing.
    const auto tiles2 = computeTileLayout(300, 10, 256);
    // The second tile begins at column 256 while the source ends at 99, so no quad is returned.
    EXPECT_FALSE(tileRectQuad(tiles2[1], 300, 10, {0, 0, 99, 9}, {0, 0, 100, 10}, 255, false));
}
