// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/display_list.h"

#include <QImage>
#include <memory>
#include <vector>

namespace sc {

// A 32-bit bitmap of any size cut into square textures of one tile size,
// drawn as quads centred on the world origin. The canvas's own images
// (background, picture fill, watermark, character, ghost, cursor) and every
// layer's image are one. Uploading keeps a prepared copy of the pixels; the
// GL side makes the textures from it in each context that draws it.
class T3DBitmap {
public:
    T3DBitmap(int width, int height, int tileSize);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int tileSize() const { return m_tileSize; }
    int opacity() const { return m_opacity; }
    void setOpacity(int v) { m_opacity = v; }
    bool linearFilter() const { return m_linearFilter; }
    void setLinearFilter(bool v) { m_linearFilter = v; }
    // Make the outer pixel ring transparent before uploading (pictures larger
    // than 64 pixels in one direction), so filtering fades turned edges.
    bool clearBorder() const { return m_clearBorder; }
    void setClearBorder(bool v) { m_clearBorder = v; }

    const std::vector<T3DTileLayout>& tiles() const { return m_tiles; }
    // Drops the tiles and their pixels; nothing is drawn until the next load.
    void freeTiles();
    // The tile layout for the current size.
    void createTiles();

    // Uploads a copy of `bitmap` (the caller's picture is never changed); the
    // tiles follow its size. An empty bitmap changes nothing.
    void loadFromBitmap32(const QImage& bitmap);
    // The uploaded pixels, null before the first upload.
    const std::shared_ptr<const TTileImage>& image() const { return m_image; }

    // Every tile at the bitmap's natural size.
    void draw(TCanvasFrame& frame, const TMatrix4& mvp) const;
    // The part `src` (right and bottom inclusive) stretched into `dst`
    // (pixels of the bitmap's own frame); with fade the alpha runs from 0 at
    // src's top to three quarters of the opacity at its bottom.
    void drawRect(TCanvasFrame& frame, const TMatrix4& mvp, const TIntRect& src,
                  const TIntRect& dst, bool fade) const;
    // Every tile from the top-left corner with a tint and a horizontal
    // stretch, always filtered.
    void drawTinted(TCanvasFrame& frame, const TMatrix4& mvp, uint32_t color,
                    float horizontalFactor) const;

private:
    int m_width;
    int m_height;
    int m_tileSize;
    int m_opacity = 255;
    bool m_linearFilter = true;
    bool m_clearBorder = true;
    std::vector<T3DTileLayout> m_tiles;
    std::shared_ptr<const TTileImage> m_image;
};

// The picture with the alpha of its outermost pixel ring set to 0.
QImage withTransparentBorder(const QImage& image);

} // namespace sc
