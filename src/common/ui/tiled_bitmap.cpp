// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/tiled_bitmap.h"

#include <algorithm>
#include <atomic>

namespace sc {

// Cuts pictures into tiles and records them as drawing commands; no GL call is made here. A load
// fits the tile layout to the picture and stores the pixels under a fresh id from this
// process-wide counter, which starts at 1 and is atomic, so threads never get the same number. The
// draw methods then turn the tiles into quads and append one command to the frame, sharing the
// stored image instead of copying it. Before the first load, or after freeTiles, they append
// nothing.
uint64_t nextCanvasResourceId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Changes the depth range from 0..w to the -w..w that GL clips against. With w = 1, a z of 0
// becomes -1, 0.5 becomes 0 and 1 stays 1.
TMatrix4 glClipMatrix(const TMatrix4& m) {
    // z' = 2z - w on the column vector, i.e. column 2 of the row-vector
    // matrix becomes 2 * column 2 - column 3.
    TMatrix4 r = m;
    for (int row = 0; row < 4; ++row)
        r(row, 2) = 2.0f * m(row, 2) - m(row, 3);
    return r;
}

// Only the alpha byte is cleared and the colour bits stay, so filtering at the edge fades out
// without mixing in black.
QImage withTransparentBorder(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // The conversion may share its data with the input when the format already matches. Detaching
    // keeps the writes below away from the caller's picture.
    out.detach();
    const int w = out.width(), h = out.height();
    if (w <= 0 || h <= 0)
        return out;
    auto clear = [&](int x, int y) {
        auto* px = reinterpret_cast<uint32_t*>(out.scanLine(y)) + x;
        *px &= 0x00FFFFFFu;
    };
    for (int x = 0; x < w; ++x) {
        clear(x, 0);
        clear(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        clear(0, y);
        clear(w - 1, y);
    }
    return out;
}

// Negative sizes become 0 and the tile size is at least 1, so the layout is never asked for tiles
// of no size.
T3DBitmap::T3DBitmap(int width, int height, int tileSize)
    : m_width(std::max(0, width)), m_height(std::max(0, height)),
      m_tileSize(std::max(1, tileSize)) {
    createTiles();
}

void T3DBitmap::freeTiles() {
    m_tiles.clear();
    m_image.reset();
}

void T3DBitmap::createTiles() {
    m_tiles = computeTileLayout(m_width, m_height, m_tileSize);
}

void T3DBitmap::loadFromBitmap32(const QImage& bitmap) {
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return;
    // The empty check matters after freeTiles, when the size may still match but the layout is
    // gone.
    if (bitmap.width() != m_width || bitmap.height() != m_height || m_tiles.empty()) {
        freeTiles();
        m_width = bitmap.width();
        m_height = bitmap.height();
        createTiles();
    }
    // A new object is built on each load instead of changing the old one. Commands already
    // recorded share the old image and keep drawing its pixels, and the new id tells the two
    // apart.
    auto image = std::make_shared<TTileImage>();
    image->id = nextCanvasResourceId();
    image->tileSize = m_tileSize;
    image->tiles = m_tiles;
    // One side over 64 is enough: 65 by 10 loses its outer ring, 64 by 64 keeps it.
    if (m_clearBorder && (m_width > 64 || m_height > 64))
        image->pixels = withTransparentBorder(bitmap);
    else
        image->pixels = bitmap.convertToFormat(QImage::Format_ARGB32);
    m_image = std::move(image);
}

void T3DBitmap::draw(TCanvasFrame& frame, const TMatrix4& mvp) const {
    if (!m_image || m_image->tiles.empty())
        return;
    TCmdTiles cmd;
    cmd.mvp = mvp;
    cmd.image = m_image;
    cmd.linearFilter = m_linearFilter;
    const auto& tiles = m_image->tiles;
    cmd.quads.reserve(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        T3DTileQuad q = tileQuad(tiles[i], m_width, m_height, m_tileSize, m_opacity);
        // GL samples texel centres at pixel centres: the covered share maps
        // pixel for pixel without a half-texel shift.
        q.uMax = tiles[i].u;
        q.vMax = tiles[i].v;
        cmd.quads.push_back({int(i), q});
    }
    frame.commands.emplace_back(std::move(cmd));
}

void T3DBitmap::drawRect(TCanvasFrame& frame, const TMatrix4& mvp, const TIntRect& src,
                         const TIntRect& dst, bool fade) const {
    if (!m_image || m_image->tiles.empty())
        return;
    TCmdTiles cmd;
    cmd.mvp = mvp;
    cmd.image = m_image;
    cmd.linearFilter = m_linearFilter;
    const auto& tiles = m_image->tiles;
    // Tiles outside the source part give no quad. The index stored is the tile's own, not the
    // quad's place in the list, so the right texture is still found after a skip.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (auto q = tileRectQuad(tiles[i], m_width, m_height, src, dst, m_opacity, fade))
            cmd.quads.push_back({int(i), *q});
    if (!cmd.quads.empty())
        frame.commands.emplace_back(std::move(cmd));
}

void T3DBitmap::drawTinted(TCanvasFrame& frame, const TMatrix4& mvp, uint32_t color,
                           float horizontalFactor) const {
    if (!m_image || m_image->tiles.empty())
        return;
    TCmdTiles cmd;
    cmd.mvp = mvp;
    cmd.image = m_image;
    cmd.linearFilter = true;
    // The top byte is dropped, so an alpha in the colour has no effect; transparency comes from
    // the bitmap's opacity.
    cmd.tint = color & 0xFFFFFF;
    const auto& tiles = m_image->tiles;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const T3DTileLayout& t = tiles[i];
        T3DTileQuad q;
        q.left = float(t.rect.left) / kPixelsPerWorldUnit;
        // The right edge is inclusive, hence the + 1. For a first tile covering 0 to 255 and a
        // factor of 0.5, the quad ends at 256 * 0.5 = 128 pixels and uMax is halved with it, so
        // that tile is cut at half width and not squeezed.
        q.right = float(t.rect.right + 1) * horizontalFactor / kPixelsPerWorldUnit;
        // Bitmap rows count downwards while world y points up, so the sign is turned.
        q.top = -float(t.rect.top) / kPixelsPerWorldUnit;
        q.bottom = -float(t.rect.bottom + 1) / kPixelsPerWorldUnit;
        q.uMax = t.u * horizontalFactor;
        q.vMax = t.v;
        q.alphaTop = q.alphaBottom = m_opacity;
        cmd.quads.push_back({int(i), q});
    }
    frame.commands.emplace_back(std::move(cmd));
}

} // namespace sc
