// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"
#include "common/tile_layout.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace sc {

// One frame of the canvas as a list of drawing commands. The canvas records
// it on its own thread from its fields and layers; any GL context can then
// replay it (TGLRenderer). A recorded frame owns or shares everything it
// draws, so replaying it on another thread races with nothing the canvas
// keeps changing.

struct TColorVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t color = 0; // ARGB
};

// Pixels of a tiled bitmap ready for upload: the source picture after the
// owner's preparation, cut by `tiles`. Never changed once made; a new upload
// makes a new image with a new id, so GL caches key their textures by id.
struct TTileImage {
    uint64_t id = 0;
    QImage pixels; // ARGB32, straight alpha
    int tileSize = 256;
    std::vector<T3DTileLayout> tiles;
};
uint64_t nextCanvasResourceId();

// A grid of dots built once per size.
struct TPointSet {
    uint64_t id = 0;
    std::vector<TColorVertex> points;
};

enum class TPrimitive : uint8_t { TriangleStrip, TriangleFan, Triangles };

struct TCmdClear {
    uint32_t color = 0xFF646464;
};

// Coloured triangles through `mvp` (world x view x projection).
struct TCmdColor {
    TMatrix4 mvp;
    TPrimitive primitive = TPrimitive::TriangleStrip;
    std::vector<TColorVertex> vertices;
};

struct TTileDraw {
    int tile = 0;
    T3DTileQuad quad;
};

// Textured tiles; each vertex colour is `tint` (RGB) with the quad's alpha,
// modulated by the texel.
struct TCmdTiles {
    TMatrix4 mvp;
    std::shared_ptr<const TTileImage> image;
    std::vector<TTileDraw> quads;
    uint32_t tint = 0xFFFFFF;
    bool linearFilter = true;
};

struct TLineStyle {
    uint32_t color = 0xFF000000;
    float width = 1.0f;
    bool antialias = false;
    // 32-bit on/off pattern along the line, bit 0 first, each bit
    // patternScale pixels long; all ones or a scale of 0 is solid.
    uint32_t pattern = 0xFFFFFFFF;
    float patternScale = 1.0f;
};

// Screen-space lines in render-target pixels (x right, y down), each
// polyline drawn as connected segments.
struct TCmdLines {
    std::vector<std::vector<TFloatPoint>> polylines;
    TLineStyle style;
};

struct TCmdPoints {
    TMatrix4 mvp;
    std::shared_ptr<const TPointSet> points;
};

using TDrawCommand = std::variant<TCmdClear, TCmdColor, TCmdTiles, TCmdLines, TCmdPoints>;

struct TCanvasFrame {
    int width = 0;
    int height = 0;
    std::vector<TDrawCommand> commands;
};

// The canvas's row-vector matrices with Direct3D's depth range (0..1) turned
// into GL's (-1..1), so near and far clip where the camera expects.
TMatrix4 glClipMatrix(const TMatrix4& worldViewProjection);

} // namespace sc
