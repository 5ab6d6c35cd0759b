// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/display_list.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QOpenGLFunctions;
class QOpenGLShaderProgram;

namespace sc {

// Replays recorded canvas frames into the framebuffer bound in the current
// GL context (GL 2.1 or ES 2 shaders). Each context has its own renderer with
// its own textures, made from the frames' shared pixels and kept while the
// frames keep using them. Use one renderer on one thread with its context
// current.
class TGLRenderer {
public:
    TGLRenderer();
    ~TGLRenderer();
    TGLRenderer(const TGLRenderer&) = delete;
    TGLRenderer& operator=(const TGLRenderer&) = delete;

    // Compiles the programs in the current context; false with a reason when
    // the context cannot run them.
    bool initialize(QString* error);
    bool initialized() const { return m_initialized; }
    // Draws the frame into the bound framebuffer through the viewport
    // (x, y, width, height in device pixels, GL's bottom-up y). A viewport
    // larger than the framebuffer shows the part that falls inside it.
    void render(const TCanvasFrame& frame, int x, int y, int width, int height);
    // Frees every GL object; the context must be current.
    void release();

private:
    // The textures of one picture: the whole picture in one texture when it
    // fits (filtering then reads across the tile edges as inside a tile),
    // else, and for tinted drawing, one texture per tile.
    struct CachedImage {
        unsigned whole = 0;
        bool wholeMipmapped = false;
        std::vector<unsigned> tiles;
        std::vector<char> tileMipmapped;
        uint64_t lastFrame = 0;
    };
    // How the texels under one window pixel are sampled.
    struct Sampling {
        bool linear = false;
        int taps = 1;    // per axis, spread over the pixel's footprint
        float stepU = 0; // texels between taps
        float stepV = 0;
        bool mipmap = false;
    };
    struct CachedPoints {
        unsigned buffer = 0;
        int count = 0;
        uint64_t lastFrame = 0;
    };

    void drawColor(const TCmdColor& cmd);
    void drawTiles(const TCmdTiles& cmd, int viewportWidth, int viewportHeight);
    void drawWhole(const TCmdTiles& cmd, CachedImage& cached, const Sampling& sampling);
    void drawEachTile(const TCmdTiles& cmd, CachedImage& cached, const Sampling& sampling);
    Sampling samplingFor(const TCmdTiles& cmd, int viewportWidth, int viewportHeight) const;
    // Sets the bound texture's filters for the sampling (making its mipmaps
    // when it needs them and has none) and binds the program of the sampling
    // with the command's matrix.
    void useSampling(const TCmdTiles& cmd, const Sampling& sampling, int textureWidth,
                     int textureHeight, bool& mipmapped);
    void drawLines(const TCmdLines& cmd, int width, int height);
    void drawPoints(const TCmdPoints& cmd);
    CachedImage& texturesFor(const TTileImage& image);
    bool fitsOneTexture(const TTileImage& image) const;
    void uploadWhole(const TTileImage& image, CachedImage& cached);
    void uploadTiles(const TTileImage& image, CachedImage& cached);
    void streamVertices(const void* data, size_t bytes);
    void evictUnused();

    bool m_initialized = false;
    bool m_es = false;
    int m_maxTextureSize = 2048;
    QOpenGLFunctions* m_gl = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> m_colorProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_textureProgram;
    // Area averages of 2 x 2, 3 x 3 and 4 x 4 taps.
    std::array<std::unique_ptr<QOpenGLShaderProgram>, 3> m_areaPrograms;
    std::unique_ptr<QOpenGLShaderProgram> m_lineProgram;
    unsigned m_streamBuffer = 0;
    uint64_t m_frameNumber = 0;
    std::unordered_map<uint64_t, CachedImage> m_textures;
    std::unordered_map<uint64_t, CachedPoints> m_points;
    std::vector<uint8_t> m_scratch;
    std::vector<uint8_t> m_vertexData;
};

} // namespace sc
