// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

#include <optional>
#include <vector>

namespace sc {

// One square texture of a tiled bitmap: the bitmap pixels it covers
// (inclusive on all four sides) and the covered share of the tile.
struct T3DTileLayout {
    TIntRect rect;
    float u = 0.0f; // covered width / tile size
    float v = 0.0f; // covered height / tile size

    bool operator==(const T3DTileLayout&) const = default;
};

// Tiles of a width x height bitmap cut into tileSize squares, in row-major
// order from the top-left. A bitmap without area has no tiles.
std::vector<T3DTileLayout> computeTileLayout(int width, int height, int tileSize);

// A tile's quad in world units (the bitmap centred on the world origin, y
// upward), its texture coordinates and the alpha of its top and bottom
// vertices. Strip order: (left, top), (left, bottom), (right, top),
// (right, bottom).
struct T3DTileQuad {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 0.0f;
    float vMax = 0.0f;
    int alphaTop = 255;
    int alphaBottom = 255;
};

// The tile drawn at the bitmap's natural size. The texture coordinates reach
// half a texel past the covered part.
T3DTileQuad tileQuad(const T3DTileLayout& tile, int width, int height, int tileSize, int opacity);

// The part of the tile inside src (bitmap pixels, right and bottom
// inclusive) stretched into dst (pixels of the bitmap's own frame, right and
// bottom exclusive). With fade the alpha runs from 0 at src's top to three
// quarters of the opacity at its bottom. Empty when the tile lies outside
// src or src has no extent.
std::optional<T3DTileQuad> tileRectQuad(const T3DTileLayout& tile, int width, int height,
                                        const TIntRect& src, const TIntRect& dst, int opacity,
                                        bool fade);

} // namespace sc
