// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/gl_renderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <algorithm>
#include <cmath>
#include <cstring>

#ifndef GL_BGRA
// Used as the client pixel format for desktop uploads, where it tells the driver that the bytes
// arrive as blue, green, red, alpha. The fallback serves GL headers that do not define it.
#define GL_BGRA 0x80E1
#endif

namespace sc {

namespace {

// Attribute slots shared by all programs: buildProgram binds the names to them before linking, so
// the vertex pointers can be set up without asking which program is bound.
constexpr int kPosition = 0;
constexpr int kColor = 1;
// Holds a_uv for textured draws and a_edge for lines. The colour program has no third attribute,
// so its draws switch this slot off.
constexpr int kExtra = 2;

// Unused texture entries survive this many frames, so a layer hidden for a
// moment keeps its textures while a stream of new pictures does not pile up.
constexpr uint64_t kKeepFrames = 2;

// A pixel covering up to this much more than one texel in a direction reads
// one bilinear tap: closer to the exact area average than two taps, and
// cheaper.
constexpr float kTapSlack = 0.3f;
// Taps per axis at most.
constexpr int kMaxTaps = 4;

// The offset is in clip units and is multiplied by w so that it survives the perspective division
// unchanged. Colours are 32-bit words with alpha on top; on a little-endian machine 0xFF102030
// lies in memory as 30 20 10 FF and arrives as (blue, green, red, alpha), which .zyxw puts back in
// order.
const char* kColorVertex = R"(
attribute vec3 a_pos;
attribute vec4 a_color;
uniform mat4 u_mvp;
uniform vec2 u_pixelOffset;
varying vec4 v_color;
void main() {
    gl_Position = u_mvp * vec4(a_pos, 1.0);
    gl_Position.xy += u_pixelOffset * gl_Position.w;
    v_color = a_color.zyxw;
    gl_PointSize = 1.0;
}
)";

// The colour goes out with straight alpha, not multiplied in, because the blend function set in
// render multiplies by the source alpha itself.
const char* kColorFragment = R"(
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

// Serves both the single-tap and the area fragment shaders, so it must keep the varyings that both
// of them read.
const char* kTextureVertex = R"(
attribute vec3 a_pos;
attribute vec4 a_color;
attribute vec2 a_uv;
uniform mat4 u_mvp;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    gl_Position = u_mvp * vec4(a_pos, 1.0);
    v_color = a_color.zyxw;
    v_uv = a_uv;
}
)";

// Used when Sampling::taps is 1. The vertex colour brings tint and opacity, and since it is
// interpolated, a quad can fade from its top edge to its bottom edge.
const char* kTextureFragment = R"(
uniform sampler2D u_texture;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv) * v_color;
}
)";

// A window pixel that covers several texels (a picture shown smaller than
// it is) averages a grid of TAPS x TAPS taps spread over the texels it
// covers, so fine strokes of one texel keep their share of the pixel instead
// of vanishing or being doubled; colours are weighted by their alpha, so
// see-through texels lend the average no colour. One program per grid, so
// the loops unroll.
const char* kAreaFragment = R"(
uniform sampler2D u_texture;
uniform vec2 u_step;
uniform float u_bias;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    vec2 origin = v_uv - u_step * (float(TAPS - 1) * 0.5);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < TAPS; ++j) {
        for (int i = 0; i < TAPS; ++i) {
            vec4 t = texture2D(u_texture, origin + u_step * vec2(float(i), float(j)), u_bias);
            sum += vec4(t.rgb * t.a, t.a);
        }
    }
    vec4 c = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a / float(TAPS * TAPS)) : vec4(0.0);
    gl_FragColor = c * v_color;
}
)";

// Screen-space lines: a_edge holds the distance across the line (pixels
// from its centre) and along it (for the dash pattern).
const char* kLineVertex = R"(
attribute vec2 a_pos;
attribute vec4 a_color;
attribute vec2 a_edge;
uniform vec2 u_size;
varying vec4 v_color;
varying vec2 v_edge;
void main() {
    vec2 p = a_pos + vec2(0.5, 0.5);
    gl_Position = vec4(p.x / u_size.x * 2.0 - 1.0, 1.0 - p.y / u_size.y * 2.0, 0.0, 1.0);
    v_color = a_color.zyxw;
    v_edge = a_edge;
}
)";

// With antialiasing, coverage falls from 1 to 0 over one pixel around the edge: for a half width
// of 1 it is 1 at d = 0.5, 0.5 at d = 1 and 0 at d = 1.5. The 32-bit pattern comes as two 16-bit
// halves because a float cannot hold every 32-bit value. At scale 2, a distance of 37 gives bit
// 18, which is bit 2 of the high half. mod keeps the bit in range for the slightly negative
// distances at a line's start.
const char* kLineFragment = R"(
uniform float u_halfWidth;
uniform float u_antialias;
uniform float u_patternLow;
uniform float u_patternHigh;
uniform float u_patternScale;
varying vec4 v_color;
varying vec2 v_edge;
void main() {
    float d = abs(v_edge.x);
    float coverage;
    if (u_antialias > 0.5)
        coverage = clamp(u_halfWidth + 0.5 - d, 0.0, 1.0);
    else
        coverage = d < u_halfWidth ? 1.0 : 0.0;
    if (u_patternScale > 0.0) {
        float bit = mod(floor(v_edge.y / u_patternScale), 32.0);
        float word = bit < 16.0 ? u_patternLow : u_patternHigh;
        float b = bit < 16.0 ? bit : bit - 16.0;
        if (mod(floor(word / exp2(b)), 2.0) < 0.5)
            discard;
    }
    if (coverage <= 0.0)
        discard;
    gl_FragColor = vec4(v_color.rgb, v_color.a * coverage);
}
)";

// The draw calls give the attribute offsets as plain numbers: colour at byte 12, u and v at byte
// 16. Reordering or adding fields means changing those offsets too.
struct TexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// across and along together feed a_edge from byte 8, and the colour sits at byte 16. drawLines
// relies on this layout.
struct LineVertex {
    float x, y;
    float across, along;
    uint32_t color;
};

// Returns null when compiling or linking fails and puts the program's log in error, which may
// itself be null. defines are prepended to both shaders.
std::unique_ptr<QOpenGLShaderProgram> buildProgram(bool es, const char* vs, const char* fs,
                                                   const char* extraAttribute, QString* error,
                                                   const QByteArray& defines = {}) {
    // #version has to come before everything else in the source, so the defines follow it. GLSL ES
    // gives fragment shaders no default float precision, hence the extra line there.
    const QByteArray head = (es ? QByteArray("#version 100\nprecision mediump float;\n")
                                : QByteArray("#version 120\n")) +
                            defines;
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, head + vs) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, head + fs)) {
        if (error)
            *error = program->log();
        return nullptr;
    }
    // Attribute bindings take effect at link time, so they must be made before link().
    program->bindAttributeLocation("a_pos", kPosition);
    program->bindAttributeLocation("a_color", kColor);
    if (extraAttribute)
        program->bindAttributeLocation(extraAttribute, kExtra);
    if (!program->link()) {
        if (error)
            *error = program->log();
        return nullptr;
    }
    return program;
}

void uploadMatrix(QOpenGLShaderProgram& program, const char* name, const TMatrix4& m) {
    // A row-vector matrix acts on the shader's column vectors as its
    // transpose.
    GLfloat data[16];
    // The array is filled row by row, the order QMatrix4x4's constructor reads. The transpose then
    // moves the translation from the last row, m(3, 0) to m(3, 2), to the last column, where u_mvp
    // * vec4 picks it up.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            data[r * 4 + c] = m(r, c);
    program.setUniformValue(name, QMatrix4x4(data).transposed());
}

GLenum glPrimitive(TPrimitive p) {
    switch (p) {
    case TPrimitive::TriangleFan:
        return GL_TRIANGLE_FAN;
    case TPrimitive::Triangles:
        return GL_TRIANGLES;
    case TPrimitive::TriangleStrip:
        break;
    }
    // Reached by TriangleStrip and by a value outside the enumerators. With no default label, the
    // compiler can still warn when a new enumerator has no case.
    return GL_TRIANGLE_STRIP;
}

// A template because CachedImage is a private type of the renderer that a free function cannot
// name. It puts the ids back to 0 and the list back to empty, the state the draw methods take to
// mean that nothing is uploaded yet.
template <class Cached> void deleteTextures(QOpenGLFunctions& gl, Cached& cached) {
    if (cached.whole)
        gl.glDeleteTextures(1, &cached.whole);
    cached.whole = 0;
    if (!cached.tiles.empty())
        gl.glDeleteTextures(GLsizei(cached.tiles.size()), cached.tiles.data());
    cached.tiles.clear();
}

// Replaces the top byte of the colour: 0xFFFFFF with alpha 128 gives 0x80FFFFFF. Without the
// clamp, an alpha of 256 would be shifted out of the word and turn the quad fully transparent.
uint32_t withAlpha(uint32_t rgb, int alpha) {
    return (uint32_t(std::clamp(alpha, 0, 255)) << 24) | (rgb & 0xFFFFFF);
}

} // namespace

TGLRenderer::TGLRenderer() = default;

// Defined here, where QOpenGLShaderProgram is a complete type, as the unique_ptr members need.
// Cached textures and buffers are plain ids that destruction does not free, so release() has to
// run beforehand with the context current.
TGLRenderer::~TGLRenderer() = default;

// m_initialized is set only after every step has succeeded, so after a failure render() draws
// nothing. m_gl is set before the programs are built, which lets release() clean up a
// half-finished start.
bool TGLRenderer::initialize(QString* error) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) {
        if (error)
            *error = QStringLiteral("no current OpenGL context");
        return false;
    }
    // Has to be known before the first program is built, since it picks the GLSL header. Later it
    // also picks the upload format and limits the use of mipmaps.
    m_es = ctx->isOpenGLES();
    const QSurfaceFormat fmt = ctx->format();
    // The pair compares major before minor, so 2.0 is refused while 2.1 and 3.0 pass. ES contexts
    // skip the test because their version numbers count differently.
    if (!m_es && fmt.version() < qMakePair(2, 1)) {
        if (error)
            *error = QStringLiteral("OpenGL 2.1 is needed, the driver offers %1.%2")
                         .arg(fmt.majorVersion())
                         .arg(fmt.minorVersion());
        return false;
    }
    m_gl = ctx->functions();
    m_gl->initializeOpenGLFunctions();
    m_colorProgram = buildProgram(m_es, kColorVertex, kColorFragment, nullptr, error);
    if (!m_colorProgram)
        return false;
    m_textureProgram = buildProgram(m_es, kTextureVertex, kTextureFragment, "a_uv", error);
    if (!m_textureProgram)
        return false;
    // The program for n taps sits at index n - 2, so 2 taps use slot 0 and 4 taps use slot 2.
    // Raising kMaxTaps needs a larger m_areaPrograms array.
    for (int taps = 2; taps <= kMaxTaps; ++taps) {
        auto& program = m_areaPrograms[size_t(taps - 2)];
        program = buildProgram(m_es, kTextureVertex, kAreaFragment, "a_uv", error,
                               "#define TAPS " + QByteArray::number(taps) + "\n");
        if (!program)
            return false;
    }
    GLint maxSize = 0;
    m_gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The lower bound also covers a query that leaves maxSize at 0. Larger pictures are then drawn
    // tile by tile.
    m_maxTextureSize = std::max(int(maxSize), 64);
    m_lineProgram = buildProgram(m_es, kLineVertex, kLineFragment, "a_edge", error);
    if (!m_lineProgram)
        return false;
    m_gl->glGenBuffers(1, &m_streamBuffer);
    m_initialized = true;
    return true;
}

// Does nothing before initialize() has found a context or after an earlier release(), as m_gl is
// null then. Everything returns to its starting state, so initialize() can be called again, for
// instance in a new context.
void TGLRenderer::release() {
    if (!m_gl)
        return;
    for (auto& [id, cached] : m_textures)
        deleteTextures(*m_gl, cached);
    m_textures.clear();
    for (auto& [id, cached] : m_points)
        m_gl->glDeleteBuffers(1, &cached.buffer);
    m_points.clear();
    if (m_streamBuffer)
        m_gl->glDeleteBuffers(1, &m_streamBuffer);
    m_streamBuffer = 0;
    m_colorProgram.reset();
    m_textureProgram.reset();
    for (auto& program : m_areaPrograms)
        program.reset();
    m_lineProgram.reset();
    m_initialized = false;
    m_gl = nullptr;
}

// Commands are replayed in list order with no depth test, so later ones cover earlier ones.
// Blending, colour mask and texture unit are set once here, and the draw methods rely on them: one
// that changes such state has to put it back before returning.
void TGLRenderer::render(const TCanvasFrame& frame, int x, int y, int width, int height) {
    if (!m_initialized || frame.width <= 0 || frame.height <= 0)
        return;
    // Counted before any drawing, so that cache entries used by this frame are stamped with its
    // number and evictUnused() at the end keeps them.
    ++m_frameNumber;
    QOpenGLFunctions& gl = *m_gl;
    gl.glViewport(x, y, width, height);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    // A scissor left over from other code would cut off the draws and also limit glClear.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnable(GL_BLEND);
    // Colour blends by the source alpha; the target's alpha stays as the
    // clear made it, opaque: only clears write it.
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    gl.glActiveTexture(GL_TEXTURE0);
    for (const TDrawCommand& command : frame.commands) {
        if (const auto* c = std::get_if<TCmdClear>(&command)) {
            // The top byte of the colour is ignored and alpha is written as 1. glClear obeys the
            // colour mask, which is why alpha writing is opened around it, but not the viewport:
            // it fills the whole framebuffer. 0xFF8000 becomes about (1.0, 0.5, 0.0).
            gl.glClearColor(float((c->color >> 16) & 0xFF) / 255.0f,
                            float((c->color >> 8) & 0xFF) / 255.0f, float(c->color & 0xFF) / 255.0f,
                            1.0f);
            gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        } else if (const auto* c = std::get_if<TCmdColor>(&command)) {
            drawColor(*c);
        } else if (const auto* c = std::get_if<TCmdTiles>(&command)) {
            drawTiles(*c, width, height);
        } else if (const auto* c = std::get_if<TCmdLines>(&command)) {
            // Lines get the frame's own size because their points are in frame pixels, which the
            // shader maps onto the viewport. Tiles get the viewport size instead, because their
            // sampling depends on how many window pixels they cover.
            drawLines(*c, frame.width, frame.height);
        } else if (const auto* c = std::get_if<TCmdPoints>(&command)) {
            drawPoints(*c);
        }
    }
    // Leaves the shared context without this renderer's mask, bindings and arrays, so that drawing
    // done afterwards by other code does not lose its alpha or read from these buffers.
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    for (int a : {kPosition, kColor, kExtra})
        gl.glDisableVertexAttribArray(GLuint(a));
    evictUnused();
}

// Gives the buffer new storage on each call, so the driver need not wait for earlier draws that
// still read the old contents. The buffer stays bound, and glVertexAttribPointer records the bound
// buffer, so callers must stream first and set their pointers afterwards.
void TGLRenderer::streamVertices(const void* data, size_t bytes) {
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
    m_gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
}

void TGLRenderer::drawColor(const TCmdColor& cmd) {
    if (cmd.vertices.empty())
        return;
    QOpenGLFunctions& gl = *m_gl;
    m_colorProgram->bind();
    uploadMatrix(*m_colorProgram, "u_mvp", cmd.mvp);
    // drawPoints uses the same program with a non-zero offset, and uniforms keep their values
    // between draws, so it has to be reset here.
    m_colorProgram->setUniformValue("u_pixelOffset", QVector2D(0.0f, 0.0f));
    streamVertices(cmd.vertices.data(), cmd.vertices.size() * sizeof(TColorVertex));
    gl.glEnableVertexAttribArray(kPosition);
    gl.glEnableVertexAttribArray(kColor);
    // A preceding tile or line command leaves this array enabled with a pointer meant for its own
    // vertices.
    gl.glDisableVertexAttribArray(kExtra);
    gl.glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(TColorVertex), nullptr);
    gl.glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TColorVertex),
                             reinterpret_cast<const void*>(12));
    // Opaque colour (the frame fill) needs no blending, which software GL
    // pays for on every pixel.
    const bool opaque = std::all_of(cmd.vertices.begin(), cmd.vertices.end(),
                                    [](const TColorVertex& v) { return (v.color >> 24) == 0xFF; });
    // With an alpha of 255 the blend would give the source colour anyway, so the result is the
    // same. Blending is turned on again below because the following commands count on it.
    if (opaque)
        gl.glDisable(GL_BLEND);
    gl.glDrawArrays(glPrimitive(cmd.primitive), 0, GLsizei(cmd.vertices.size()));
    if (opaque)
        gl.glEnable(GL_BLEND);
}

// The points are uploaded once per id into their own static buffer and reused in later frames. A
// set that keeps its id but changes its contents would go on showing the old points.
void TGLRenderer::drawPoints(const TCmdPoints& cmd) {
    if (!cmd.points || cmd.points->points.empty())
        return;
    QOpenGLFunctions& gl = *m_gl;
    auto it = m_points.find(cmd.points->id);
    if (it == m_points.end()) {
        CachedPoints cached;
        gl.glGenBuffers(1, &cached.buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, cached.buffer);
        gl.glBufferData(GL_ARRAY_BUFFER,
                        GLsizeiptr(cmd.points->points.size() * sizeof(TColorVertex)),
                        cmd.points->points.data(), GL_STATIC_DRAW);
        cached.count = int(cmd.points->points.size());
        it = m_points.emplace(cmd.points->id, cached).first;
    }
    it->second.lastFrame = m_frameNumber;
    m_colorProgram->bind();
    uploadMatrix(*m_colorProgram, "u_mvp", cmd.mvp);
    // A point on a pixel corner lands on the pixel below and to the right,
    // the pixel a point on whole coordinates stands for in the canvas's pixel
    // convention.
    GLint vp[4] = {0, 0, 1, 1};
    gl.glGetIntegerv(GL_VIEWPORT, vp);
    // Clip space is 2 units wide, so 1 / width is half a pixel: 0.00125 for a viewport 800 wide.
    // The y offset is negative because clip space points up while the canvas points down. The
    // lower bound of 1 avoids dividing by zero.
    m_colorProgram->setUniformValue("u_pixelOffset", QVector2D(1.0f / float(std::max(1, vp[2])),
                                                               -1.0f / float(std::max(1, vp[3]))));
    gl.glBindBuffer(GL_ARRAY_BUFFER, it->second.buffer);
    gl.glEnableVertexAttribArray(kPosition);
    gl.glEnableVertexAttribArray(kColor);
    gl.glDisableVertexAttribArray(kExtra);
    gl.glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(TColorVertex), nullptr);
    gl.glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TColorVertex),
                             reinterpret_cast<const void*>(12));
    gl.glDrawArrays(GL_POINTS, 0, it->second.count);
}

// Creates an empty entry for a new id; the pixels are uploaded later, when drawWhole or
// drawEachTile needs its form of the textures. The reference stays valid while other images are
// added, since unordered_map does not move its elements.
TGLRenderer::CachedImage& TGLRenderer::texturesFor(const TTileImage& image) {
    CachedImage& cached = m_textures[image.id];
    cached.lastFrame = m_frameNumber;
    return cached;
}

// Both sides have to fit: with a limit of 2048, a picture of 4096 x 100 goes tile by tile.
bool TGLRenderer::fitsOneTexture(const TTileImage& image) const {
    return image.pixels.width() <= m_maxTextureSize && image.pixels.height() <= m_maxTextureSize;
}

// Leaves the new texture without filters, which useSampling sets before each draw. Clamping keeps
// the picture's opposite edges from bleeding into each other, and ES 2 demands it for sizes that
// are no power of two.
void TGLRenderer::uploadWhole(const TTileImage& image, CachedImage& cached) {
    QOpenGLFunctions& gl = *m_gl;
    gl.glGenTextures(1, &cached.whole);
    gl.glBindTexture(GL_TEXTURE_2D, cached.whole);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const QImage& px = image.pixels;
    // Core ES 2 has no GL_BGRA, so the picture is converted to red-first bytes. The converted copy
    // may go at the end of the block because glTexImage2D has read the pixels by the time it
    // returns.
    if (m_es) {
        const QImage rgba = px.convertToFormat(QImage::Format_RGBA8888);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba.constBits());
    } else {
        // Rows of a 32-bit picture follow each other without padding.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, px.width(), px.height(), 0, GL_BGRA,
                        GL_UNSIGNED_BYTE, px.constBits());
    }
    // The new texture has only its full-size level; useSampling makes the others when a draw first
    // needs them.
    cached.wholeMipmapped = false;
}

// Uploads every tile of the picture, not just those in the current command, so the list has one
// texture per tile index. Each texture is tileSize squared even for a partly covered tile, which
// lets the quads' 0 to 1 coordinates be used unchanged.
void TGLRenderer::uploadTiles(const TTileImage& image, CachedImage& cached) {
    QOpenGLFunctions& gl = *m_gl;
    const int ts = image.tileSize;
    const size_t tileBytes = size_t(ts) * size_t(ts) * 4;
    cached.tiles.assign(image.tiles.size(), 0);
    cached.tileMipmapped.assign(image.tiles.size(), 0);
    if (image.tiles.empty())
        return;
    gl.glGenTextures(GLsizei(cached.tiles.size()), cached.tiles.data());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_scratch.resize(tileBytes);
    const QImage& px = image.pixels;
    for (size_t i = 0; i < image.tiles.size(); ++i) {
        const TIntRect& r = image.tiles[i].rect;
        // Texels outside the covered part are cleared: filtering and mipmaps
        // read them at the tile's edges.
        std::memset(m_scratch.data(), 0, tileBytes);
        // The rectangle includes its right and bottom edges, so left 0 and right 255 make 256
        // columns.
        const int cols = r.right - r.left + 1;
        for (int y = r.top; y <= r.bottom && y < px.height(); ++y) {
            const uint8_t* src = px.constScanLine(y) + size_t(r.left) * 4;
            uint8_t* dst = m_scratch.data() + size_t(y - r.top) * size_t(ts) * 4;
            // Cuts the row at the picture's right edge. In a picture 300 wide, a tile with left
            // 256 and right 511 copies min(256, 44) = 44 texels, and the rest of the row stays
            // cleared.
            const int n = std::min(cols, px.width() - r.left);
            if (n <= 0)
                continue;
            if (!m_es) {
                std::memcpy(dst, src, size_t(n) * 4);
            } else {
                for (int x = 0; x < n; ++x) {
                    // Swaps blue and red, since the ES upload below declares its bytes as red
                    // first.
                    dst[x * 4 + 0] = src[x * 4 + 2];
                    dst[x * 4 + 1] = src[x * 4 + 1];
                    dst[x * 4 + 2] = src[x * 4 + 0];
                    dst[x * 4 + 3] = src[x * 4 + 3];
                }
            }
        }
        gl.glBindTexture(GL_TEXTURE_2D, cached.tiles[i]);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The pixels are copied during the call, so the same scratch buffer can be refilled for
        // the next tile.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ts, ts, 0, m_es ? GL_RGBA : GL_BGRA,
                        GL_UNSIGNED_BYTE, m_scratch.data());
    }
}

// Compares the size of the first quad in texels with its size in window pixels. Whenever this
// cannot be measured, or the picture is not shrunk enough, the result keeps a single tap with no
// steps and no mipmaps.
TGLRenderer::Sampling TGLRenderer::samplingFor(const TCmdTiles& cmd, int viewportWidth,
                                               int viewportHeight) const {
    Sampling s;
    s.linear = cmd.linearFilter;
    if (!s.linear || cmd.quads.empty() || !cmd.image)
        return s;
    // How many texels one window pixel covers along each texture axis,
    // measured on the first quad (all quads of a command share its matrix).
    const T3DTileQuad& q = cmd.quads.front().quad;
    // Multiplies the row vector (x, y, 0, 1) by the matrix and leaves out the depth column, which
    // plays no part in screen distances. y is not flipped, as only lengths are taken from the
    // results.
    auto toPixels = [&](float x, float y, float& px, float& py) {
        const float cx = x * cmd.mvp(0, 0) + y * cmd.mvp(1, 0) + cmd.mvp(3, 0);
        const float cy = x * cmd.mvp(0, 1) + y * cmd.mvp(1, 1) + cmd.mvp(3, 1);
        const float cw = x * cmd.mvp(0, 3) + y * cmd.mvp(1, 3) + cmd.mvp(3, 3);
        // Written as a negation so that NaN fails as well as a w too close to zero to divide by.
        if (!(std::abs(cw) > 1e-12f))
            return false;
        px = (cx / cw + 1.0f) * 0.5f * float(viewportWidth);
        py = (cy / cw + 1.0f) * 0.5f * float(viewportHeight);
        return true;
    };
    float x0, y0, x1, y1, x2, y2;
    // Three corners are enough: top left to top right measures the u axis, top left to bottom left
    // the v axis.
    if (!toPixels(q.left, q.top, x0, y0) || !toPixels(q.right, q.top, x1, y1) ||
        !toPixels(q.left, q.bottom, x2, y2))
        return s;
    const float ts = float(cmd.image->tileSize);
    // Quad coordinates are fractions of a tile, so half a tile of 256 gives 128 texels. The
    // absolute value lets mirrored quads count the same.
    const float texelsU = std::abs(q.uMax - q.uMin) * ts;
    const float texelsV = std::abs(q.vMax - q.vMin) * ts;
    const float pixelsU = std::hypot(x1 - x0, y1 - y0);
    const float pixelsV = std::hypot(x2 - x0, y2 - y0);
    if (!(pixelsU > 0.0f) || !(pixelsV > 0.0f) || !(texelsU > 0.0f) || !(texelsV > 0.0f))
        return s;
    const float fu = texelsU / pixelsU, fv = texelsV / pixelsV;
    // The axis shrunk more decides the grid for both, while the steps stay separate. With 3 texels
    // per pixel across and 1 down, there are 3 taps per axis, 1 texel apart across and a third of
    // a texel down, so the unshrunk direction is not blurred further.
    const float f = std::max(fu, fv);
    if (!(f > 1.001f) || !std::isfinite(f))
        return s;
    // A ratio of 1.2 gives ceil(0.9) = 1 and stays with the plain program; 2.56 gives ceil(2.26) =
    // 3 taps; 5 would give 5 and is held at 4, with steps of 1.25 texels and mipmaps on.
    s.taps = std::min(kMaxTaps, int(std::ceil(f - kTapSlack)));
    if (s.taps < 2)
        return s;
    s.stepU = fu / float(s.taps);
    s.stepV = fv / float(s.taps);
    // Beyond that many texels a pixel the taps read a smaller mip level.
    s.mipmap = f > float(kMaxTaps);
    return s;
}

// Works on whatever texture is bound, so the caller must bind it first and pass that texture's own
// size and mipmap flag. The flag is updated here and has to be kept with the texture, or the
// levels are made again on each draw.
void TGLRenderer::useSampling(const TCmdTiles& cmd, const Sampling& sampling, int textureWidth,
                              int textureHeight, bool& mipmapped) {
    QOpenGLFunctions& gl = *m_gl;
    // Mipmaps of a texture whose size is no power of two need desktop GL.
    const bool pot =
        (textureWidth & (textureWidth - 1)) == 0 && (textureHeight & (textureHeight - 1)) == 0;
    // Where mipmaps are not possible, the same grid of taps reads the full-size level.
    const bool mipmap = sampling.mipmap && (!m_es || pot);
    // A mipmap filter on a texture that lacks its smaller levels makes it incomplete, and it would
    // then sample as black.
    if (mipmap && !mipmapped) {
        gl.glGenerateMipmap(GL_TEXTURE_2D);
        mipmapped = true;
    }
    const GLint minFilter =
        !sampling.linear ? GL_NEAREST : (mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Filters belong to the texture, and one cached texture can serve commands with different
    // sampling, so they are set for each use.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                       sampling.linear ? GL_LINEAR : GL_NEAREST);
    QOpenGLShaderProgram& program =
        sampling.taps > 1 ? *m_areaPrograms[size_t(sampling.taps - 2)] : *m_textureProgram;
    program.bind();
    uploadMatrix(program, "u_mvp", cmd.mvp);
    program.setUniformValue("u_texture", 0);
    if (sampling.taps > 1) {
        // The steps are counted in texels, while texture coordinates run from 0 to 1: 1.25 texels
        // of a texture 256 wide become about 0.0049.
        program.setUniformValue("u_step", QVector2D(sampling.stepU / float(textureWidth),
                                                    sampling.stepV / float(textureHeight)));
        // The implicit level follows the whole footprint; the taps read one
        // level finer, about one texel apart.
        program.setUniformValue("u_bias", mipmap ? -std::log2(float(sampling.taps)) : 0.0f);
    }
}

void TGLRenderer::drawTiles(const TCmdTiles& cmd, int viewportWidth, int viewportHeight) {
    if (!cmd.image || cmd.quads.empty())
        return;
    CachedImage& cached = texturesFor(*cmd.image);
    const Sampling sampling = samplingFor(cmd, viewportWidth, viewportHeight);
    QOpenGLFunctions& gl = *m_gl;
    // Enabled once for both paths below, which only set the pointers. A colour or points command
    // before this one may have switched off kExtra.
    gl.glEnableVertexAttribArray(kPosition);
    gl.glEnableVertexAttribArray(kColor);
    gl.glEnableVertexAttribArray(kExtra);
    // A tint may show texels past a tile's covered part, which the tile's
    // own texture keeps clear.
    if (cmd.tint == 0xFFFFFF && fitsOneTexture(*cmd.image))
        drawWhole(cmd, cached, sampling);
    else
        drawEachTile(cmd, cached, sampling);
}

void TGLRenderer::drawWhole(const TCmdTiles& cmd, CachedImage& cached, const Sampling& sampling) {
    const TTileImage& image = *cmd.image;
    if (!cached.whole)
        uploadWhole(image, cached);
    QOpenGLFunctions& gl = *m_gl;
    gl.glBindTexture(GL_TEXTURE_2D, cached.whole);
    const int w = image.pixels.width(), h = image.pixels.height();
    useSampling(cmd, sampling, w, h, cached.wholeMipmapped);
    // Every quad's tile coordinates become coordinates of the whole picture;
    // all quads go in one draw.
    const float ts = float(image.tileSize);
    // Room for two triangles per quad. Quads with a tile index out of range are skipped, so n, not
    // this size, says how much is streamed and drawn.
    const size_t bytes = cmd.quads.size() * 6 * sizeof(TexturedVertex);
    m_vertexData.resize(bytes);
    auto* v = reinterpret_cast<TexturedVertex*>(m_vertexData.data());
    size_t n = 0;
    for (const TTileDraw& d : cmd.quads) {
        if (d.tile < 0 || size_t(d.tile) >= image.tiles.size())
            continue;
        const TIntRect& r = image.tiles[size_t(d.tile)].rect;
        const T3DTileQuad& q = d.quad;
        // Shifts the tile's coordinates by its place in the picture: in one 512 wide, a tile of
        // 256 starting at column 256 maps u from 0 to 1 onto 0.5 to 1.
        const float u0 = (float(r.left) + q.uMin * ts) / float(w);
        const float u1 = (float(r.left) + q.uMax * ts) / float(w);
        const float v0 = (float(r.top) + q.vMin * ts) / float(h);
        const float v1 = (float(r.top) + q.vMax * ts) / float(h);
        const uint32_t top = withAlpha(cmd.tint, q.alphaTop);
        const uint32_t bottom = withAlpha(cmd.tint, q.alphaBottom);
        const TexturedVertex lt{q.left, q.top, 0.0f, top, u0, v0};
        const TexturedVertex lb{q.left, q.bottom, 0.0f, bottom, u0, v1};
        const TexturedVertex rt{q.right, q.top, 0.0f, top, u1, v0};
        const TexturedVertex rb{q.right, q.bottom, 0.0f, bottom, u1, v1};
        // Two triangles that share the diagonal from lb to rt. A strip would join neighbouring
        // quads, which have to stay separate in the single draw.
        for (const TexturedVertex& vertex : {lt, lb, rt, rt, lb, rb})
            v[n++] = vertex;
    }
    if (n == 0)
        return;
    streamVertices(v, n * sizeof(TexturedVertex));
    gl.glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex), nullptr);
    gl.glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TexturedVertex),
                             reinterpret_cast<const void*>(12));
    gl.glVertexAttribPointer(kExtra, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                             reinterpret_cast<const void*>(16));
    gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(n));
}

// Needs one draw per quad, since each tile has its own texture to bind. Quad coordinates are
// already relative to the tile and pass through as they are.
void TGLRenderer::drawEachTile(const TCmdTiles& cmd, CachedImage& cached,
                               const Sampling& sampling) {
    const TTileImage& image = *cmd.image;
    // A new cache entry has an empty list, so this uploads on first use. A picture already drawn
    // whole can come here later with a tint and then holds both forms.
    if (cached.tiles.size() != image.tiles.size())
        uploadTiles(image, cached);
    QOpenGLFunctions& gl = *m_gl;
    const int ts = image.tileSize;
    for (const TTileDraw& d : cmd.quads) {
        if (d.tile < 0 || size_t(d.tile) >= cached.tiles.size())
            continue;
        const T3DTileQuad& q = d.quad;
        const uint32_t top = withAlpha(cmd.tint, q.alphaTop);
        const uint32_t bottom = withAlpha(cmd.tint, q.alphaBottom);
        const TexturedVertex v[4] = {{q.left, q.top, 0.0f, top, q.uMin, q.vMin},
                                     {q.left, q.bottom, 0.0f, bottom, q.uMin, q.vMax},
                                     {q.right, q.top, 0.0f, top, q.uMax, q.vMin},
                                     {q.right, q.bottom, 0.0f, bottom, q.uMax, q.vMax}};
        gl.glBindTexture(GL_TEXTURE_2D, cached.tiles[size_t(d.tile)]);
        // The flags are stored as chars, while useSampling takes a bool reference, so the value
        // goes through a local and is written back.
        bool mipmapped = cached.tileMipmapped[size_t(d.tile)] != 0;
        useSampling(cmd, sampling, ts, ts, mipmapped);
        cached.tileMipmapped[size_t(d.tile)] = mipmapped ? 1 : 0;
        streamVertices(v, sizeof(v));
        gl.glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex), nullptr);
        gl.glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TexturedVertex),
                                 reinterpret_cast<const void*>(12));
        gl.glVertexAttribPointer(kExtra, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                                 reinterpret_cast<const void*>(16));
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

// Turns each segment into its own quad of two triangles, in frame pixels, and leaves the edge and
// the dashes to the fragment shader. All polylines of the command go out in one draw.
void TGLRenderer::drawLines(const TCmdLines& cmd, int width, int height) {
    const TLineStyle& s = cmd.style;
    if (s.width <= 0.0f)
        return;
    const float half = s.width / 2.0f;
    // The antialiased edge reaches half a pixel past the half width, so the quad must be wider
    // than that. For a width of 2, coverage ends at 1.5 and the quad at 2.
    const float reach = half + 1.0f;
    std::vector<LineVertex> verts;
    for (const auto& line : cmd.polylines) {
        // Starts at zero for each polyline and runs on through its segments, so the dashes
        // continue round corners.
        float along = 0.0f;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const TFloatPoint a = line[i], b = line[i + 1];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float len = std::hypot(dx, dy);
            // A repeated point has no direction and would divide by zero; NaN and infinite lengths
            // are dropped too. Skipped segments do not advance the dash distance.
            if (!(len > 0.0f) || !std::isfinite(len))
                continue;
            const float ux = dx / len, uy = dy / len;
            const float nx = -uy * reach, ny = ux * reach;
            // Half a pixel past each end closes the corners of thin outlines.
            const float ax = a.x - ux * 0.5f, ay = a.y - uy * 0.5f;
            const float bx = b.x + ux * 0.5f, by = b.y + uy * 0.5f;
            // Moved by the same half pixel as the ends, so the dash distance at the real end
            // points is unchanged and the pattern does not shift.
            const float s0 = along - 0.5f, s1 = along + len + 0.5f;
            // across runs from reach on one side to -reach on the other, so its interpolated value
            // is zero on the centre line and abs() in the shader gives the distance from it.
            const LineVertex quad[6] = {
                {ax + nx, ay + ny, reach, s0, s.color},  {ax - nx, ay - ny, -reach, s0, s.color},
                {bx + nx, by + ny, reach, s1, s.color},  {bx + nx, by + ny, reach, s1, s.color},
                {ax - nx, ay - ny, -reach, s0, s.color}, {bx - nx, by - ny, -reach, s1, s.color}};
            verts.insert(verts.end(), std::begin(quad), std::end(quad));
            along += len;
        }
    }
    if (verts.empty())
        return;
    QOpenGLFunctions& gl = *m_gl;
    m_lineProgram->bind();
    m_lineProgram->setUniformValue("u_size", QVector2D(float(width), float(height)));
    m_lineProgram->setUniformValue("u_halfWidth", half);
    m_lineProgram->setUniformValue("u_antialias", s.antialias ? 1.0f : 0.0f);
    // A scale of 0 makes the shader skip the pattern test, which also keeps it from dividing by a
    // scale that is zero or negative.
    const bool solid = s.pattern == 0xFFFFFFFFu || s.patternScale <= 0.0f;
    m_lineProgram->setUniformValue("u_patternScale", solid ? 0.0f : s.patternScale);
    // 0xF0F000FF goes over as 255 for bits 0 to 15 and 61680 for bits 16 to 31, both exact as
    // floats.
    m_lineProgram->setUniformValue("u_patternLow", float(s.pattern & 0xFFFF));
    m_lineProgram->setUniformValue("u_patternHigh", float(s.pattern >> 16));
    streamVertices(verts.data(), verts.size() * sizeof(LineVertex));
    gl.glEnableVertexAttribArray(kPosition);
    gl.glEnableVertexAttribArray(kColor);
    gl.glEnableVertexAttribArray(kExtra);
    gl.glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    gl.glVertexAttribPointer(kExtra, 2, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                             reinterpret_cast<const void*>(8));
    gl.glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(LineVertex),
                             reinterpret_cast<const void*>(16));
    gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
}

// An entry last used in frame 10 is kept at the end of frame 11, where the difference is 1, and
// freed at the end of frame 12. The GL objects go before the map entry because it holds their only
// ids, and erase() hands back the next iterator so the walk can go on.
void TGLRenderer::evictUnused() {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (m_frameNumber - it->second.lastFrame >= kKeepFrames) {
            deleteTextures(*m_gl, it->second);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_points.begin(); it != m_points.end();) {
        if (m_frameNumber - it->second.lastFrame >= kKeepFrames) {
            m_gl->glDeleteBuffers(1, &it->second.buffer);
            it = m_points.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace sc
