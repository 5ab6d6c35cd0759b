// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/tiled_bitmap.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks how T3DBitmap prepares a picture for upload, cuts it into tiles and turns the tiles into
// draw commands. Each test loads flat pictures from solid() and then reads the uploaded pixels,
// the tile list or the commands added to a TCanvasFrame. image() is empty until a picture has been
// loaded, and border clearing is switched off before the load because the load is what changes the
// pixels.
QImage solid(int w, int h, QRgb argb) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(argb);
    return img;
}

TEST(TiledBitmap, ClearingTheBorderLeavesTheCallersPictureAlone) {
    T3DBitmap bitmap(256, 256, 256);
    const QImage picture = solid(100, 50, 0xFF204080);
    bitmap.loadFromBitmap32(picture);
    ASSERT_TRUE(bitmap.image());
    const QImage& up = bitmap.image()->pixels;
    // The cleared ring is one pixel wide: column 0, column 99 and row 49 lose their alpha while
    // (1, 1) keeps it.
    EXPECT_EQ(up.pixel(0, 0), 0x00204080u) << "ring transparent, colour kept";
    EXPECT_EQ(up.pixel(99, 25), 0x00204080u);
    EXPECT_EQ(up.pixel(50, 49), 0x00204080u);
    EXPECT_EQ(up.pixel(1, 1), 0xFF204080u);
    EXPECT_EQ(picture.pixel(0, 0), 0xFF204080u) << "the caller's bitmap is unchanged";

    T3DBitmap small(256, 256, 256);
    small.loadFromBitmap32(solid(64, 64, 0xFF102030));
    EXPECT_EQ(small.image()->pixels.pixel(0, 0), 0xFF102030u) << "64 x 64 is uploaded as is";

    T3DBitmap off(256, 256, 256);
    off.setClearBorder(false);
    off.loadFromBitmap32(picture);
    EXPECT_EQ(off.image()->pixels.pixel(0, 0), 0xFF204080u);
}

TEST(TiledBitmap, TilesFollowTheUploadAndEmptyPicturesChangeNothing) {
    T3DBitmap bitmap(256, 256, 256);
    EXPECT_EQ(bitmap.tiles().size(), 1u);
    EXPECT_FALSE(bitmap.image()) << "nothing to draw before an upload";
    bitmap.loadFromBitmap32(solid(257, 10, 0xFF000000));
    ASSERT_EQ(bitmap.tiles().size(), 2u);
    // Rect corners are inclusive. 257 pixels fill one 256-pixel tile and leave a single column, so
    // left and right are both 256, and ten rows end at 9.
    EXPECT_EQ(bitmap.tiles()[1].rect, (TIntRect{256, 0, 256, 9}));
    const uint64_t first = bitmap.image()->id;
    bitmap.loadFromBitmap32(QImage());
    EXPECT_EQ(bitmap.width(), 257);
    EXPECT_EQ(bitmap.image()->id, first);
    bitmap.loadFromBitmap32(solid(257, 10, 0xFF000000));
    EXPECT_NE(bitmap.image()->id, first) << "every upload is a new texture set";
    bitmap.freeTiles();
    EXPECT_TRUE(bitmap.tiles().empty());
    EXPECT_FALSE(bitmap.image());
}

TEST(TiledBitmap, DrawCommandsMapPixelForPixelAndFade) {
    T3DBitmap bitmap(256, 256, 256);
    bitmap.setClearBorder(false);
    bitmap.loadFromBitmap32(solid(300, 100, 0xFFFFFFFF));
    bitmap.setOpacity(200);
    TCanvasFrame frame;
    bitmap.draw(frame, TMatrix4::identity());
    ASSERT_EQ(frame.commands.size(), 1u);
    const auto& tiles = std::get<TCmdTiles>(frame.commands[0]);
    ASSERT_EQ(tiles.quads.size(), 2u);
    EXPECT_FLOAT_EQ(tiles.quads[0].quad.uMax, 1.0f) << "no half-texel shift";
    // The second tile holds the remaining 300 - 256 = 44 pixels in a texture that is still 256
    // wide.
    EXPECT_FLOAT_EQ(tiles.quads[1].quad.uMax, 44.0f / 256.0f);
    // The picture is centred on the origin at 100 pixels to a unit, so 300 pixels run from -1.5 to
    // 1.5.
    EXPECT_FLOAT_EQ(tiles.quads[0].quad.left, -1.5f);
    EXPECT_FLOAT_EQ(tiles.quads[1].quad.right, 1.5f);
    EXPECT_EQ(tiles.quads[0].quad.alphaTop, 200);

    TCanvasFrame faded;
    bitmap.drawRect(faded, TMatrix4::identity(), {0, 0, 299, 99}, {0, 0, 300, 100}, true);
    const auto& f = std::get<TCmdTiles>(faded.commands[0]);
    EXPECT_EQ(f.quads[0].quad.alphaTop, 0);
    // With opacity still 200, the fade runs from 0 at the top to three quarters of the opacity at
    // the bottom.
    EXPECT_EQ(f.quads[0].quad.alphaBottom, 150);
}

} // namespace
} // namespace sc
