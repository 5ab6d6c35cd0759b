// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/tile_layout.h"

#include <algorithm>

namespace sc {

namespace {

// Intersection of two inclusive rectangles; empty when right < left or
// bottom < top.
std::optional<TIntRect> intersectInclusive(const TIntRect& a, const TIntRect& b) {
    TIntRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.right < r.left || r.bottom < r.top)
        return std::nullopt;
    return r;
}

} // namespace

// Moves one full-size tile across the bitmap and records its clipped part. A 300 x 200 bitmap with
// tileSize 256 gives two tiles, columns 0..255 and 256..299; the second has u = 44 / 256 =
// 0.171875, and both have v = 200 / 256 = 0.78125.
std::vector<T3DTileLayout> computeTileLayout(int width, int height, int tileSize) {
    std::vector<T3DTileLayout> tiles;
    if (tileSize <= 0)
        return tiles;
    // With a width or height of 0 the inclusive edge is -1, so the first intersection is empty and
    // the loop does not start.
    const TIntRect image{0, 0, width - 1, height - 1};
    TIntRect tile{0, 0, tileSize - 1, tileSize - 1};
    while (auto covered = intersectInclusive(tile, image)) {
        T3DTileLayout t;
        t.rect = *covered;
        t.u = float(covered->right - covered->left + 1) / float(tileSize);
        t.v = float(covered->bottom - covered->top + 1) / float(tileSize);
        tiles.push_back(t);
        tile.left += tileSize;
        tile.right += tileSize;
        // Past the right edge the tile returns to column 0 one row lower. If that is below the
        // bitmap, the loop condition ends the walk.
        if (!intersectInclusive(tile, image)) {
            tile.left = 0;
            tile.right = tileSize - 1;
            tile.top += tileSize;
            tile.bottom += tileSize;
        }
    }
    return tiles;
}

T3DTileQuad tileQuad(const T3DTileLayout& tile, int width, int height, int tileSize, int opacity) {
    const float hw = float(width) / 2.0f, hh = float(height) / 2.0f;
    T3DTileQuad q;
    q.left = (float(tile.rect.left) - hw) / kPixelsPerWorldUnit;
    // The + 1 turns the inclusive edge into the boundary shared with the next tile, so
    // neighbouring quads meet without a gap.
    q.right = (float(tile.rect.right + 1) - hw) / kPixelsPerWorldUnit;
    q.top = -(float(tile.rect.top) - hh) / kPixelsPerWorldUnit;
    q.bottom = -(float(tile.rect.bottom + 1) - hh) / kPixelsPerWorldUnit;
    q.uMax = tile.u + 0.5f / float(tileSize);
    q.vMax = tile.v + 0.5f / float(tileSize);
    q.alphaTop = q.alphaBottom = opacity;
    return q;
}

std::optional<T3DTileQuad> tileRectQuad(const T3DTileLayout& tile, int width, int height,
                                        const TIntRect& src, const TIntRect& dst, int opacity,
                                        bool fade) {
    // src and the tile become right- and bottom-exclusive here, while dst already is; mixing the
    // two forms would shift edges by a pixel.
    const TIntRect s{src.left, src.top, src.right + 1, src.bottom + 1};
    const TIntRect t{tile.rect.left, tile.rect.top, tile.rect.right + 1, tile.rect.bottom + 1};
    const TIntRect i{std::max(s.left, t.left), std::max(s.top, t.top), std::min(s.right, t.right),
                     std::min(s.bottom, t.bottom)};
    if (i.right <= i.left || i.bottom <= i.top || s.width() <= 0 || s.height() <= 0)
        return std::nullopt;

    T3DTileQuad q;
    // Offset x u / covered width equals offset / tile size. In a tile covering 256..299 of
    // 256-pixel tiles, i.left = 278 gives 22 x 0.171875 / 44 = 22 / 256.
    q.uMin = float(i.left - t.left) * tile.u / float(t.width());
    q.uMax = float(i.right - t.left) * tile.u / float(t.width());
    q.vMin = float(i.top - t.top) * tile.v / float(t.height());
    q.vMax = float(i.bottom - t.top) * tile.v / float(t.height());

    const float hw = float(width) / 2.0f, hh = float(height) / 2.0f;
    // Maps src to dst linearly, then centres it. With src columns 0..99 and dst 50..250, x = 25
    // lands on 50 + 25 x 200 / 100 = 100.
    auto mapX = [&](int x) {
        const float px =
            float(dst.left) + float(x - s.left) * float(dst.width()) / float(s.width());
        return (px - hw) / kPixelsPerWorldUnit;
    };
    auto mapY = [&](int y) {
        const float py =
            float(dst.top) + float(y - s.top) * float(dst.height()) / float(s.height());
        return -(py - hh) / kPixelsPerWorldUnit;
    };
    q.left = mapX(i.left);
    q.right = mapX(i.right);
    q.top = mapY(i.top);
    q.bottom = mapY(i.bottom);

    if (fade) {
        const int a = int(float(opacity) / 4.0f * 3.0f);
        // Measured from src's top, not the tile's, so the fade runs on across tiles. With opacity
        // 255, a is 191; in a 200-pixel-high src, a tile ending at 128 has bottom alpha 122, and
        // the tile below starts with 122.
        q.alphaTop = (i.top - s.top) * a / s.height();
        q.alphaBottom = (i.bottom - s.top) * a / s.height();
    } else {
        q.alphaTop = q.alphaBottom = opacity;
    }
    return q;
}

} // namespace sc
