// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing routines of one canvas frame, recorded in paint order.
#include "common/ui/scene_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sc {

namespace {

// Turns the scene's state into a list of draw commands on the current frame, working from the
// frame fill through background, cursor and path to the selection frame and layer shapes. Filled
// shapes are given in local pixels with y upward, divided by kPixelsPerWorldUnit and stored with
// the matrix from mvp(), while lines are projected on the CPU first and stored as finished points.
// Both paths share m_deviceWorld as the current object matrix, so a routine has to set it before
// it records or projects anything that depends on it. Many routines put it back to the identity or
// the background's matrix afterwards, because the next one may build on what it finds there.
constexpr float kPi = std::numbers::pi_v<float>;

// Replaces the alpha byte instead of scaling it, so any alpha already in argb is lost. For example
// 0xFF112233 with alpha 128 gives 0x80112233. The clamp keeps an out-of-range alpha from wrapping
// when it is shifted into the top byte.
uint32_t argbWithAlpha(uint32_t argb, int alpha) {
    return (uint32_t(std::clamp(alpha, 0, 255)) << 24) | (argb & 0xFFFFFF);
}

// The default pattern has every bit set. Callers that want a broken line pass their own bits
// together with a scale.
TLineStyle lineStyle(uint32_t color, float width, bool antialias, uint32_t pattern = 0xFFFFFFFFu,
                     float patternScale = 1.0f) {
    TLineStyle s;
    s.color = color;
    s.width = width;
    s.antialias = antialias;
    s.pattern = pattern;
    s.patternScale = patternScale;
    return s;
}

// Whole-pixel size of a stretched picture, centred on the picture's centre.
TIntRect centredDest(int imageWidth, int imageHeight, float w, float h) {
    // Size and offset are rounded separately, so the edges always fall on whole pixels. A 100 x 50
    // picture stretched to 200 x 100 gives dx = -50 and dy = -25, hence {-50, -25, 150, 75}, whose
    // centre (50, 25) is still the picture's own centre. The offsets turn positive when the
    // picture shrinks.
    const int32_t rw = int32_t(std::nearbyint(w)), rh = int32_t(std::nearbyint(h));
    const int32_t dx = -int32_t(std::nearbyint((w - float(imageWidth)) / 2.0f));
    const int32_t dy = -int32_t(std::nearbyint((h - float(imageHeight)) / 2.0f));
    return {dx, dy, rw + dx, rh + dy};
}

} // namespace

// ---- recording helpers ---------------------------------------------------------

void T3DScene::recordColor(TPrimitive primitive, std::vector<TColorVertex> vertices) {
    // With no frame open or nothing to draw the call does nothing, so callers may pass lists that
    // turned out empty.
    if (!m_frame || vertices.empty())
        return;
    TCmdColor cmd;
    // The matrix is captured here, at recording time. Changing m_deviceWorld later does not move a
    // shape that has already been recorded.
    cmd.mvp = mvp();
    cmd.primitive = primitive;
    cmd.vertices = std::move(vertices);
    m_frame->commands.emplace_back(std::move(cmd));
}

// Takes two opposite corners in local pixels. The vertices go left pair first, then right pair,
// the zigzag order in which a strip's two triangles share a diagonal and cover the whole
// rectangle.
void T3DScene::recordQuad(uint32_t color, float x1, float y1, float x2, float y2) {
    const float k = kPixelsPerWorldUnit;
    recordColor(TPrimitive::TriangleStrip, {{x1 / k, y1 / k, 0.0f, color},
                                            {x1 / k, y2 / k, 0.0f, color},
                                            {x2 / k, y1 / k, 0.0f, color},
                                            {x2 / k, y2 / k, 0.0f, color}});
}

// A strip of exactly three vertices is a single triangle, so no separate primitive type is needed.
void T3DScene::recordTriangle(uint32_t color, float x1, float y1, float x2, float y2, float x3,
                              float y3) {
    const float k = kPixelsPerWorldUnit;
    recordColor(TPrimitive::TriangleStrip, {{x1 / k, y1 / k, 0.0f, color},
                                            {x2 / k, y2 / k, 0.0f, color},
                                            {x3 / k, y3 / k, 0.0f, color}});
}

// Expects points that are already projected. The command carries no matrix, so callers must
// project with the right one beforehand, and width and pattern apply after projection. Only an
// empty outer list is dropped here.
void T3DScene::recordLines(std::vector<std::vector<TFloatPoint>> lines, const TLineStyle& style) {
    if (!m_frame || lines.empty())
        return;
    TCmdLines cmd;
    cmd.polylines = std::move(lines);
    cmd.style = style;
    m_frame->commands.emplace_back(std::move(cmd));
}

// Builds a fan from the centre plus segments + 1 rim points, so 100 segments make 102 vertices.
// The count must be above zero, since it is used both as a divisor and as a modulus.
void T3DScene::recordDisc(uint32_t color, float cx, float cy, float diameter, int segments) {
    const float k = kPixelsPerWorldUnit, r = diameter / 2.0f;
    std::vector<TColorVertex> v;
    v.reserve(size_t(segments) + 2);
    v.push_back({cx / k, cy / k, 0.0f, color});
    for (int i = 0; i <= segments; ++i) {
        // The modulo sends the last step back to angle 0, so the closing point equals the first
        // one exactly and rounding of 2 * pi cannot leave a sliver open.
        const float a = float(i % segments) * 2.0f * kPi / float(segments);
        v.push_back({(cx + r * std::cos(a)) / k, (cy + r * std::sin(a)) / k, 0.0f, color});
    }
    recordColor(TPrimitive::TriangleFan, std::move(v));
}

// Returns a closed outline ready for recordLines. It projects through m_deviceWorld as it stands
// at the call, so the caller has to set that matrix first. The last point repeats the first, as in
// recordDisc.
std::vector<TFloatPoint> T3DScene::projectedCircle(float cx, float cy, float diameter,
                                                   int points) const {
    std::vector<TFloatPoint> out;
    out.reserve(size_t(points) + 1);
    const float r = diameter / 2.0f;
    for (int i = 0; i <= points; ++i) {
        const float a = float(i % points) * 2.0f * kPi / float(points);
        out.push_back(project(m_deviceWorld, cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    return out;
}

// ---- frame fill, picture, grids --------------------------------------------------

void T3DScene::drawFrameFill() {
    const float k = kPixelsPerWorldUnit;
    // Half the frame's size in world units, because the frame is centred on the origin.
    const float w = float(m_frameWidth) / 2.0f / k, h = float(m_frameHeight) / 2.0f / k;
    // Colours are set per vertex, so kind 1 gets a vertical gradient by interpolation. For other
    // kinds top and bottom are the same colour and the same quad comes out flat.
    const uint32_t top =
        colorToArgb(m_frameFillKind == 1 ? m_gradientTopColor : m_frameColor);
    const uint32_t bottom =
        colorToArgb(m_frameFillKind == 1 ? m_gradientBottomColor : m_frameColor);
    m_deviceWorld = TMatrix4::identity();
    recordColor(
        TPrimitive::TriangleStrip,
        {{-w, h, 0.0f, top}, {-w, -h, 0.0f, bottom}, {w, h, 0.0f, top}, {w, -h, 0.0f, bottom}});
}

// Stretches the picture over the whole frame, each axis by its own factor, so the proportions are
// not kept. A 960 pixel wide picture in a 1920 pixel frame is scaled by 2 in x whatever its height
// needs. The size check above the scaling prevents a division by zero.
void T3DScene::drawPicture() {
    T3DBitmap& p = *m_pictureBitmap;
    if (p.width() <= 0 || p.height() <= 0)
        return;
    m_deviceWorld = matrixScaling(float(m_frameWidth) / float(p.width()),
                                  float(m_frameHeight) / float(p.height()), 1.0f);
    p.draw(*m_frame, mvp());
    m_deviceWorld = TMatrix4::identity();
}

void T3DScene::drawFrameGrid() {
    if (m_offScreen || !m_frameGrid)
        return;
    // The identity matrix ties this grid to the frame, so it stays put while the background is
    // moved or turned.
    m_deviceWorld = TMatrix4::identity();
    m_frame->commands.emplace_back(TCmdPoints{mvp(), m_frameGrid});
}

void T3DScene::drawBackgroundGrid() {
    if (m_offScreen || !m_backgroundGrid)
        return;
    // Unlike the frame grid, this one uses the background's matrix and so follows its movement and
    // rotation.
    m_deviceWorld = m_worldMatrix;
    m_frame->commands.emplace_back(TCmdPoints{mvp(), m_backgroundGrid});
}

// ---- background --------------------------------------------------------------------

void T3DScene::drawBackground() {
    T3DBitmap& bg = *m_backgroundBitmap;
    const float zoom = getTransformZoom();
    const bool displayScaled = m_displayScale != 1.0f && !usesRenderTarget();
    bg.setOpacity(m_backgroundOpacity);
    // Linear filtering is switched on as soon as source and screen pixels no longer match one to
    // one, be it by transform, display scale or zoom.
    bg.setLinearFilter(backgroundTransformed() || displayScaled || zoom < 100.0f);
    m_deviceWorld = m_worldMatrix;
    const TIntRect view = roundRect(m_viewRect);
    if (zoom >= 100.0f)
        bg.draw(*m_frame, mvp());
    else
        bg.drawRect(*m_frame, mvp(), view, {0, 0, bg.width(), bg.height()}, false);

    if (!m_reflection)
        return;
    int gap = m_reflectionGap;
    // drawBorder places the border's outer edge at padding plus width from the picture, so the
    // configured gap is counted from there rather than from the picture itself.
    if (m_border)
        gap += m_borderPadding + m_borderWidth;
    const int h = bg.height(), w = bg.width();
    // The height is a percentage of the background. With h = 400 and a setting of 25, f is 100
    // rows.
    const int f = h * m_reflectionHeight / 100;
    // The factors apply from left to right: shift up by h + gap, mirror in y, then follow the
    // background. With h = 400 and gap = 10 the mirrored centre lands at -410 and its upper edge
    // at -210, which is 10 pixels under the picture's lower edge at -200.
    m_deviceWorld = matrixTranslation(0.0f, float(h + gap) / kPixelsPerWorldUnit, 0.0f) *
                    matrixScaling(1.0f, -1.0f, 0.0f) * m_worldMatrix;
    // The bottom f rows are used because, once mirrored, they are the ones that lie next to the
    // picture's lower edge.
    TIntRect src{0, h - f, w, h};
    if (zoom < 100.0f) {
        src = view;
        // In a zoomed view fewer source rows fill the same height. At zoom 50 with f = 100, the
        // lowest 50 rows of the view are stretched over the 100 destination rows.
        src.top = view.bottom - int32_t(std::trunc(zoom / 100.0f * float(f)));
    }
    bg.drawRect(*m_frame, mvp(), src, {0, h - f, w, h}, true);
    m_deviceWorld = m_worldMatrix;
}

void T3DScene::drawBorder() {
    m_deviceWorld = m_worldMatrix;
    const float w = float(m_backgroundBitmap->width()), h = float(m_backgroundBitmap->height());
    // Puts the lines on the middle of the border's thickness. With w = 400, padding 10 and width
    // 4, a is 24 and x is 212, so at scale 1 the border runs from 210 to 214.
    const float a = float(2 * m_borderPadding + m_borderWidth);
    const float x = (w + a) / 2.0f, y = (h + a) / 2.0f;
    // Line width is not affected by the projection but these coordinates are, so a quarter of the
    // width is divided by both scales to get local units. The vertical sides are lengthened by it
    // at both ends to overlap the horizontal ones at the corners. Width 8 at background scale 2
    // and display scale 1 gives e = 1.
    const float e =
        safeDivide(safeDivide(float(m_borderWidth) / 4.0f, m_backgroundScale), m_displayScale);
    auto p = [&](float px, float py) { return project(m_worldMatrix, px, py); };
    recordLines({{p(-x, y), p(x, y)},
                 {p(-x, -y), p(x, -y)},
                 {p(-x, y + e), p(-x, -y - e)},
                 {p(x, y + e), p(x, -y - e)}},
                lineStyle(m_borderColor, float(m_borderWidth), true));
}

void T3DScene::drawBackgroundOutline() {
    if (m_offScreen)
        return;
    m_deviceWorld = m_worldMatrix;
    // The margin is split over both sides, so without a border the outline runs 5.5 pixels outside
    // the picture.
    float m = 11.0f;
    if (m_border)
        m += 1.5f * float(m_borderWidth) + float(m_borderPadding);
    const float a = (float(m_backgroundBitmap->width()) + m) / 2.0f;
    const float c = (float(m_backgroundBitmap->height()) + m) / 2.0f;
    const bool turned = m_rotationX != 0.0f || m_rotationY != 0.0f || m_rotationZ != 0.0f;
    const bool editable = m_transformEditable && !m_backgroundLocked;
    auto p = [&](float px, float py) { return project(m_worldMatrix, px, py); };
    // Antialiasing is used only when the background is turned, since unrotated edges run along the
    // pixel rows and columns. Red marks a background that can be edited, grey one that cannot.
    recordLines({{p(-a, c), p(a, c), p(a, -c), p(-a, -c), p(-a, c)}},
                lineStyle(editable ? 0xFFFF0000u : 0xFF3F3F3Fu, 2.0f, turned, 0xFFFFFF00u, 0.3f));
    if (!m_transformEditable)
        return;
    // Dividing by both scales cancels them again, so the corner handle keeps the same size on
    // screen at any background or display scale. The value is half the side length, which makes
    // the handle 8 pixels wide.
    const float s = safeDivide(safeDivide(4.0f, m_displayScale), m_backgroundScale);
    recordQuad(m_backgroundLocked ? 0xFF7F7F7Fu : 0xFFFFFFFFu, a - s, c - s, a + s, c + s);
    recordLines(
        {{p(a - s, c + s), p(a + s, c + s), p(a + s, c - s), p(a - s, c - s), p(a - s, c + s)}},
        lineStyle(m_backgroundLocked ? 0xFF000000u : 0xFFFF0000u, 2.0f, turned));
}

// Shows alignment lines while the background is being dragged. Green means it is centred on that
// axis, red means it is back at the offset where the drag began. The comparisons are exact, so a
// line disappears as soon as the offset differs at all.
void T3DScene::drawMoveGuides() {
    if (m_offScreen || m_mouseMode != kSceneBackground)
        return;
    // Projecting through the identity keeps the guides fixed to the frame instead of moving along
    // with the background they help to place.
    const TMatrix4 id = TMatrix4::identity();
    const float w = float(m_backgroundBitmap->width()) / 2.0f;
    const float h = float(m_backgroundBitmap->height()) / 2.0f;
    auto p = [&](float px, float py) { return project(id, px, py); };
    const TLineStyle green = lineStyle(0xFF00FF00u, 1.0f, false);
    const TLineStyle red = lineStyle(0xFFFF0000u, 1.0f, false);
    if (m_offsetX == 0.0f)
        recordLines({{p(0.0f, h), p(0.0f, -h)}}, green);
    if (m_offsetY == 0.0f)
        recordLines({{p(-w, 0.0f), p(w, 0.0f)}}, green);
    // A start offset of zero is left out because the green centre line already covers that case.
    if (m_startOffsetX != 0.0f && m_offsetX == m_startOffsetX)
        recordLines({{p(m_startOffsetX, h), p(m_startOffsetX, -h)}}, red);
    if (m_startOffsetY != 0.0f && m_offsetY == m_startOffsetY)
        recordLines({{p(-w, m_startOffsetY), p(w, m_startOffsetY)}}, red);
}

// ---- character, ghost, watermark, margins ---------------------------------------------

void T3DScene::drawStretched(T3DBitmap& bitmap, const TFloatRect& bounds, int opacity) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0)
        return;
    m_deviceWorld = matrixTranslation(bounds.left / kPixelsPerWorldUnit,
                                      -bounds.top / kPixelsPerWorldUnit, 0.0f);
    bitmap.setOpacity(opacity);
    bitmap.setLinearFilter(true);
    bitmap.drawRect(*m_frame, mvp(), {0, 0, bitmap.width() - 1, bitmap.height() - 1},
                    centredDest(bitmap.width(), bitmap.height(), bounds.width(), bounds.height()),
                    false);
    m_deviceWorld = TMatrix4::identity();
}

void T3DScene::drawCharacter() {
    drawStretched(*m_characterBitmap, m_characterBounds, m_characterOpacity);
}

void T3DScene::drawGhost() {
    // The ghost has a fixed opacity, independent of the character's setting.
    drawStretched(*m_ghostBitmap, m_ghostBounds, 70);
}

void T3DScene::drawWatermark() {
    T3DBitmap& wm = *m_watermarkBitmap;
    m_deviceWorld = matrixTranslation(float(m_watermarkX) / kPixelsPerWorldUnit,
                                      -float(m_watermarkY) / kPixelsPerWorldUnit, 0.0f);
    wm.setOpacity(m_watermarkOpacity);
    // The watermark is never stretched here, so only a display scale applied without a render
    // target calls for filtering.
    wm.setLinearFilter(m_displayScale != 1.0f && !usesRenderTarget());
    wm.draw(*m_frame, mvp());
    m_deviceWorld = TMatrix4::identity();
}

// Covers the area around the frame with bands of the margin colour. The frame's projected top-left
// corner tells marginBands where the frame begins within the render area; no bands means there is
// nothing to cover.
void T3DScene::drawMargins() {
    if (m_offScreen)
        return;
    const TFloatPoint corner =
        project(TMatrix4::identity(), -float(m_frameWidth) / 2.0f, float(m_frameHeight) / 2.0f);
    const std::vector<TMarginBand> bands =
        marginBands(corner.x, corner.y, m_renderWidth, m_renderHeight);
    if (bands.empty())
        return;
    // An orthographic pass in render pixels; blending is set explicitly by
    // the renderer for every draw, so the bands are translucent even when
    // nothing textured came before.
    const TMatrix4 ortho =
        glClipMatrix(matrixOrthoLH(float(m_renderWidth), float(m_renderHeight), -1.0f, 1.0f));
    for (const TMarginBand& b : bands) {
        // Bands are described by centre and size, and their edges are used undivided because one
        // unit of the orthographic matrix is one render pixel. This is why the command is built by
        // hand: recordQuad would scale the values and apply mvp().
        const float l = b.cx - b.width / 2.0f, r = b.cx + b.width / 2.0f;
        const float t = b.cy + b.height / 2.0f, bt = b.cy - b.height / 2.0f;
        TCmdColor cmd;
        cmd.mvp = ortho;
        cmd.primitive = TPrimitive::TriangleStrip;
        cmd.vertices = {{l, t, 0.0f, m_marginColor},
                        {l, bt, 0.0f, m_marginColor},
                        {r, t, 0.0f, m_marginColor},
                        {r, bt, 0.0f, m_marginColor}};
        m_frame->commands.emplace_back(std::move(cmd));
    }
    m_deviceWorld = m_worldMatrix;
}

// ---- cursor and path -------------------------------------------------------------------

void T3DScene::drawHighlight() {
    const float z = zoomFactor();
    // While zoomed, the cursor may lie outside the visible part of the background, and its
    // highlight would then be drawn beyond the picture. At factor 1 this check is skipped.
    if (z != 1.0f && !pointInRect({float(m_cursorX), float(m_cursorY)}, roundedViewRect(1.0f)))
        return;
    m_deviceWorld = m_worldMatrix;
    const TFloatPoint c = toBackgroundLocal(float(m_cursorX), float(m_cursorY));
    // The zoomed view is stretched over the full background, so the disc has to grow with it. A
    // size of 40 at factor 2 becomes a diameter of 80 local pixels.
    recordDisc(colorToArgb(TColor(m_highlightColor), m_highlightAlpha), c.x, c.y,
               float(m_highlightSize) * z, 100);
}

void T3DScene::drawClickRing() {
    if (m_clickSize <= 0)
        return;
    const float z = zoomFactor();
    if (z != 1.0f && !pointInRect({float(m_clickX), float(m_clickY)}, roundedViewRect(1.0f)))
        return;
    // Must come before projectedCircle, which reads this matrix. The ring's diameter follows the
    // zoom, but its line width stays at 1.8.
    m_deviceWorld = m_worldMatrix;
    const TFloatPoint c = toBackgroundLocal(float(m_clickX), float(m_clickY));
    recordLines({projectedCircle(c.x, c.y, float(m_clickSize) * z, 100)},
                lineStyle(m_clickColor, 1.8f, true));
}

// Draws the path line, its arrow and the two end handles, in that order so the handles lie on top.
// Clipping is done in background pixels, and points are converted to local and then to window
// coordinates only afterwards. A path needs at least two points.
void T3DScene::drawCursorPath() {
    if (m_cursorPath.size() < 2)
        return;
    m_deviceWorld = m_worldMatrix;
    const float z = zoomFactor();
    // Selection takes precedence over the locked state, so a locked path that is selected still
    // shows red.
    const uint32_t color = m_cursorSelected ? 0xFFFF0000u
                           : m_cursorLocked ? 0xFF7F7F7Fu
                                            : 0xFF000000u;
    const TLineStyle style = lineStyle(color, z * m_backgroundScale, true, 0xFFFFFFFFu, 0.0f);
    const TFloatRect view = roundedViewRect();
    auto toWindow = [&](TFloatPoint bgPoint) {
        const TFloatPoint l = toBackgroundLocal(bgPoint.x, bgPoint.y);
        return project(m_worldMatrix, l.x, l.y);
    };
    std::vector<std::vector<TFloatPoint>> segments;
    // A segment with both ends in view is kept whole, one that crosses the view is cut to it, and
    // one for which clipSegment returns nothing is dropped. Each survivor becomes its own
    // polyline, because clipping can break the path into separate pieces.
    auto addSegment = [&](TIntPoint a, TIntPoint b) {
        const TFloatPoint fa{float(a.x), float(a.y)}, fb{float(b.x), float(b.y)};
        if (pointInRect(fa, view) && pointInRect(fb, view)) {
            segments.push_back({toWindow(fa), toWindow(fb)});
        } else if (auto clipped = clipSegment(fa, fb, view)) {
            segments.push_back({toWindow(clipped->first), toWindow(clipped->second)});
        }
    };

    std::optional<TPathArrow> arrow;
    const TIntPoint first = m_cursorPath.front(), last = m_cursorPath.back();
    // A straight path ignores any points between the first and the last. The curved kinds go
    // through buildPathCurve, and any other kind joins the recorded points one by one and gets no
    // arrow.
    if (m_pathKind == kPathStraight) {
        addSegment(first, last);
        arrow = straightPathArrow(first, last);
    } else if (m_pathKind == kPathConcave || m_pathKind == kPathConvex) {
        const std::vector<TIntPoint> curve = buildPathCurve();
        for (size_t i = 0; i + 1 < curve.size(); ++i)
            addSegment(curve[i], curve[i + 1]);
        arrow = curvePathArrow(curve);
    } else {
        for (size_t i = 0; i + 1 < m_cursorPath.size(); ++i)
            addSegment(m_cursorPath[i], m_cursorPath[i + 1]);
    }
    recordLines(std::move(segments), style);

    if (arrow) {
        const TIntPoint pts[3] = {arrow->tip, arrow->barb1, arrow->barb2};
        // The arrow is not clipped like the line. It is left out entirely unless its tip and both
        // barbs are in view.
        bool inside = true;
        for (const TIntPoint& p : pts)
            inside = inside && pointInRect({float(p.x), float(p.y)}, view);
        if (inside) {
            const TFloatPoint t = toBackgroundLocal(float(pts[0].x), float(pts[0].y));
            const TFloatPoint b1 = toBackgroundLocal(float(pts[1].x), float(pts[1].y));
            const TFloatPoint b2 = toBackgroundLocal(float(pts[2].x), float(pts[2].y));
            recordTriangle(0xFFFFFFFFu, t.x, t.y, b1.x, b1.y, b2.x, b2.y);
            recordLines({{project(m_worldMatrix, t.x, t.y), project(m_worldMatrix, b1.x, b1.y),
                          project(m_worldMatrix, b2.x, b2.y), project(m_worldMatrix, t.x, t.y)}},
                        style);
        }
    }

    const TFloatRect handleView = roundedViewRect(1.0f);
    const int ends[2] = {0, int(m_cursorPath.size()) - 1};
    for (int k = 0; k < 2; ++k) {
        const TIntPoint p = m_cursorPath[size_t(ends[k])];
        if (!pointInRect({float(p.x), float(p.y)}, handleView))
            continue;
        // The corners are moved by 4 background pixels before conversion, so the handle grows with
        // the zoom just as the picture does.
        const TFloatPoint a = toBackgroundLocal(float(p.x) - 4.0f, float(p.y) - 4.0f);
        const TFloatPoint b = toBackgroundLocal(float(p.x) + 4.0f, float(p.y) + 4.0f);
        recordQuad(0xFFFFFFFFu, a.x, a.y, b.x, b.y);
        TQuad q;
        getPathPointQuad(ends[k], q);
        // The first handle matches the start mode and the second the end mode. The one being
        // dragged gets a blue outline.
        const bool dragged = m_mouseMode == (k == 0 ? kScenePathStart : kScenePathEnd);
        TLineStyle s = style;
        if (dragged)
            s.color = 0xFF0000FFu;
        recordLines({{q[0], q[1], q[2], q[3], q[0]}}, s);
    }
}

void T3DScene::drawCursorImage() {
    // While an end of the path is being dragged the cursor picture is hidden, so it does not cover
    // the handle.
    if (m_mouseMode == kScenePathStart || m_mouseMode == kScenePathEnd)
        return;
    T3DBitmap& cur = *m_cursorBitmap;
    if (!cur.image())
        return;
    const float z = zoomFactor();
    if (z != 1.0f && !pointInRect({float(m_cursorX), float(m_cursorY)}, roundedViewRect(1.0f)))
        return;
    const float s = m_cursorScale;
    const float w = float(cur.width()), h = float(cur.height());
    const float bw = float(m_backgroundBitmap->width()), bh = float(m_backgroundBitmap->height());
    // Position inside the visible part, enlarged by the zoom factor and still counted from the
    // top-left corner with y downward.
    const float xs = (float(m_cursorX) - m_viewRect.left) * z;
    const float ys = (float(m_cursorY) - m_viewRect.top) * z;
    // Finds the picture's centre such that the hot spot lands on the cursor position. With a
    // background 800 wide, cursor at 100, hot spot 4, picture width 32 and no scaling, cx = -400 +
    // 100 - 4 + 16 = -288. The left edge is then at -304 and the hot spot at -300, exactly 100
    // from the background's left edge.
    const float cx = -bw / 2.0f + xs - z * float(m_hotSpotX) * s + z * w * s / 2.0f;
    // The signs are reversed compared with cx because screen y counts downward and local y upward.
    const float cy = bh / 2.0f - ys + z * float(m_hotSpotY) * s - z * h * s / 2.0f;
    const bool displayScaled = m_displayScale != 1.0f && !usesRenderTarget();
    cur.setLinearFilter(backgroundTransformed() || displayScaled || s != 1.0f || z != 1.0f);
    m_deviceWorld =
        matrixTranslation(cx / kPixelsPerWorldUnit, cy / kPixelsPerWorldUnit, 0.0f) * m_worldMatrix;
    // An unscaled cursor takes the plain path and avoids resampling through a destination
    // rectangle.
    if (s != 1.0f || z != 1.0f)
        cur.drawRect(*m_frame, mvp(), {0, 0, cur.width(), cur.height()},
                     centredDest(cur.width(), cur.height(), z * s * w, z * s * h), false);
    else
        cur.draw(*m_frame, mvp());
    m_deviceWorld = m_worldMatrix;
}

// ---- selection frame ------------------------------------------------------------------

void T3DScene::drawHandle(T3DBitmapLayer& layer, int handle, uint32_t outline, uint32_t fill) {
    const TLayerView view = layerView();
    const float hs = layerHandleHalfSize(layer, view);
    const TFloatPoint c = layerHandleCentre(handle, layer.bounds().width(), layer.bounds().height(),
                                            kLayerHandleMargin, layerRotationDistance(layer, view));
    m_deviceWorld = layer.world();
    recordQuad(fill, c.x - hs, c.y - hs, c.x + hs, c.y + hs);
    const TQuad q = layerHandleQuad(layer, view, handle, kLayerHandleMargin);
    recordLines({{q[0], q[1], q[2], q[3], q[0]}}, lineStyle(outline, 2.0f, false));
}

void T3DScene::drawSelectionFrame(T3DBitmapLayer& layer) {
    if (m_offScreen)
        return;
    // Done first because drawHandle reads layer.world(), which would otherwise still reflect the
    // state before the last change.
    layer.updateWorldMatrix();
    const TLayerView view = layerView();
    uint32_t color;
    bool aa;
    if (layer.locked()) {
        color = 0xFF7F7F7Fu;
        aa = false;
    } else if (layer.attached()) {
        color = 0xFF7F0000u;
        // An attached layer turns with the background, so the background's rotation decides on
        // smoothing; a free layer is judged by its own.
        aa = m_rotationX != 0.0f || m_rotationY != 0.0f || m_rotationZ != 0.0f;
    } else {
        color = 0xFF000000u;
        aa = layer.rotationX() != 0 || layer.rotationY() != 0 || layer.rotationZ() != 0;
    }
    const TQuad q = layerCornerQuad(layer, view, kLayerHandleMargin);
    recordLines({{q[0], q[1], q[2], q[3], q[0]}}, lineStyle(color, 2.0f, aa, 0x000FFFFFu, 0.3f));
    // A locked layer shows its frame but no handles, since it cannot be changed by dragging.
    if (layer.locked()) {
        restoreWorldMatrix();
        return;
    }
    const float hs = layerHandleHalfSize(layer, view);
    const float rd = layerRotationDistance(layer, view);
    const float top = (layer.bounds().height() + kLayerHandleMargin) / 2.0f;
    if (layer.rotatable()) {
        // The stem to the rotation handle starts at the upper edge of the top handle if there is
        // one, otherwise at the frame itself. It is recorded before the handles so that they cover
        // its ends.
        const float from = layer.resizable() ? top + hs : top;
        recordLines({{projectLayerPoint(layer, view, 0.0f, from),
                      projectLayerPoint(layer, view, 0.0f, top + rd)}},
                    lineStyle(color, 2.0f, aa));
    }
    if (layer.resizable()) {
        // Relies on the resize handles having consecutive values from kHandleTopLeft to
        // kHandleLeft; the rotation handle is drawn separately.
        for (int h = kHandleTopLeft; h <= kHandleLeft; ++h)
            drawHandle(layer, h, 0xFF000000u, 0xFFFFFFFFu);
    } else {
        // A layer that cannot be resized gets a single red handle at the top right in place of the
        // white ones.
        drawHandle(layer, kHandleTopRight, 0xFF000000u, 0xFFFF0000u);
    }
    if (layer.rotatable())
        drawHandle(layer, kHandleRotate, 0xFF000000u, 0xFFFFFFFFu);
    restoreWorldMatrix();
}

// ---- layer drawing aids -----------------------------------------------------------------

TFloatRect T3DScene::shapeClipArea(const T3DBitmapLayer& layer) const {
    const TFloatRect& b = layer.bounds();
    const float cx = b.left + b.width() / 2.0f, cy = -(b.top + b.height() / 2.0f);
    float hw, hh;
    if (layer.attached()) {
        hw = float(m_backgroundBitmap->width()) / 2.0f;
        hh = float(m_backgroundBitmap->height()) / 2.0f;
    } else {
        hw = float(m_frameWidth) / 2.0f;
        hh = float(m_frameHeight) / 2.0f;
    }
    const float s = layer.scale();
    // left, top, right, bottom in local pixels with y upward (top > bottom).
    return {safeDivide(-hw - cx, s), safeDivide(hh - cy, s), safeDivide(hw - cx, s),
            safeDivide(-hh - cy, s)};
}

void T3DScene::drawClipOutline(const T3DBitmapLayer&, const TFloatRect& clip, uint32_t color) {
    // Smooths the edges of the clip area with a thin line once tilting has made them slanted. It
    // projects through m_deviceWorld, so it has to run before the caller restores the matrix.
    if (m_rotationX == 0.0f && m_rotationY == 0.0f)
        return;
    auto p = [&](float x, float y) { return project(m_deviceWorld, x, y); };
    recordLines({{p(clip.left, clip.top), p(clip.right, clip.top), p(clip.right, clip.bottom),
                  p(clip.left, clip.bottom), p(clip.left, clip.top)}},
                lineStyle(color, 1.0f, true));
}

// Fills either the rectangle or, when inverted, everything around it up to the clip area, then
// adds the outline. It expects m_deviceWorld to hold the layer's matrix on entry and calls
// restoreWorldMatrix at the end.
void T3DScene::drawRectangle(T3DBitmapLayer& layer, uint32_t outline, float lineWidth,
                             bool inverted, uint32_t fill) {
    if (!m_frame)
        return;
    const float w = layer.bounds().width(), h = layer.bounds().height();
    const float x0 = -w / 2.0f, x1 = w / 2.0f, y0 = -h / 2.0f, y1 = h / 2.0f;
    auto p = [&](float x, float y) { return project(m_deviceWorld, x, y); };
    if (!inverted) {
        recordQuad(fill, x0, y0, x1, y1);
    } else {
        const TFloatRect c = shapeClipArea(layer);
        const float cl = c.left, cr = c.right, ct = c.top, cb = c.bottom;
        auto band = [&](float l, float b, float r, float t) {
            // Each band is cut to the clip area first. If the rectangle reaches past an edge, the
            // band on that side ends up empty or reversed and is skipped.
            l = std::max(l, cl), r = std::min(r, cr), b = std::max(b, cb), t = std::min(t, ct);
            if (r > l && t > b)
                recordQuad(fill, l, b, r, t);
        };
        band(cl, y1, cr, ct);                             // above
        band(cl, cb, cr, y0);                             // below
        // The side bands span only the rectangle's own height. Running them the full height would
        // overlap the upper and lower bands and make a translucent fill darker in the corners.
        band(x1, std::max(y0, cb), cr, std::min(y1, ct)); // right
        band(cl, std::max(y0, cb), x0, std::min(y1, ct)); // left
        // Without an outline the inner edge of the bands is traced in the fill colour instead.
        // Clamping keeps these lines within the clip area.
        if (lineWidth == 0.0f) {
            const float l = std::clamp(x0, cl, cr), r = std::clamp(x1, cl, cr);
            const float b = std::clamp(y0, cb, ct), t = std::clamp(y1, cb, ct);
            recordLines(
                {{p(l, t), p(r, t)}, {p(l, b), p(r, b)}, {p(l, t), p(l, b)}, {p(r, t), p(r, b)}},
                lineStyle(fill, 1.0f, false));
        }
    }
    if (lineWidth > 0.0f) {
        // Converts half the line width to local units. A width of 6 at layer scale 2 and display
        // scale 1 gives 1.5.
        const float half = safeDivide(safeDivide(lineWidth / 2.0f, layer.scale()), m_displayScale);
        // Each side's centre line lies half a width outside the edge and
        // reaches half a width past the corners, so the four close the ring.
        const float ol = x0 - half, or_ = x1 + half, ot = y1 + half, ob = y0 - half;
        recordLines({{p(ol, ot), p(or_, ot)},
                     {p(ol, ob), p(or_, ob)},
                     {p(ol, ot), p(ol, ob)},
                     {p(or_, ot), p(or_, ob)}},
                    lineStyle(outline, lineWidth, true, 0xFFFFFFFFu, 0.3f));
    }
    if (inverted)
        drawClipOutline(layer, shapeClipArea(layer), fill);
    restoreWorldMatrix();
}

// Works like drawRectangle, with the same demands on m_deviceWorld, but approximates the curve by
// straight pieces. A line width of 2 or more doubles their number, since corners are easier to see
// in a thick outline.
void T3DScene::drawEllipse(T3DBitmapLayer& layer, uint32_t outline, float lineWidth, bool inverted,
                           uint32_t fill) {
    if (!m_frame)
        return;
    const float rx = layer.bounds().width() / 2.0f, ry = layer.bounds().height() / 2.0f;
    const int segments = lineWidth >= 2.0f ? 200 : 100;
    const float k = kPixelsPerWorldUnit;
    auto at = [&](int i) {
        const float a = float(i % segments) * 2.0f * kPi / float(segments);
        return TFloatPoint{rx * std::cos(a), ry * std::sin(a)};
    };
    if (!inverted) {
        std::vector<TColorVertex> fan;
        fan.push_back({0.0f, 0.0f, 0.0f, fill});
        for (int i = 0; i <= segments; ++i) {
            const TFloatPoint q = at(i);
            fan.push_back({q.x / k, q.y / k, 0.0f, fill});
        }
        recordColor(TPrimitive::TriangleFan, std::move(fan));
    } else {
        const TFloatRect c = shapeClipArea(layer);
        // Points beyond the clip area are pushed onto its edge, so that part of the strip
        // collapses to no area. std::clamp requires ordered limits, which shapeClipArea delivers
        // for a positive layer scale.
        auto clampPt = [&](TFloatPoint q) {
            return TFloatPoint{std::clamp(q.x, c.left, c.right), std::clamp(q.y, c.bottom, c.top)};
        };
        // Strips between each half of the ellipse and the clip area's side.
        for (int side = 0; side < 2; ++side) {
            std::vector<TColorVertex> strip;
            // Side 0 runs up the right half from -90 to 90 degrees, side 1 down the left half from
            // 90 to 270. Each curve point is paired with one on the clip edge at the same height,
            // so the strip fills the space between them.
            const float edge = side == 0 ? c.right : c.left;
            for (int i = 0; i <= segments / 2; ++i) {
                const float a =
                    (side == 0 ? -kPi / 2.0f : kPi / 2.0f) + float(i) * kPi / float(segments / 2);
                const TFloatPoint q = clampPt({rx * std::cos(a), ry * std::sin(a)});
                strip.push_back({q.x / k, q.y / k, 0.0f, fill});
                strip.push_back({edge / k, q.y / k, 0.0f, fill});
            }
            recordColor(TPrimitive::TriangleStrip, std::move(strip));
        }
        // The strips cover only the ellipse's own height. What is left above and below is filled
        // by two quads across the full clip width.
        const float top = std::min(ry, c.top), bottom = std::max(-ry, c.bottom);
        if (c.top > top)
            recordQuad(fill, c.left, top, c.right, c.top);
        if (bottom > c.bottom)
            recordQuad(fill, c.left, c.bottom, c.right, bottom);
    }
    std::vector<TFloatPoint> ring;
    ring.reserve(size_t(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        const TFloatPoint q = at(i);
        ring.push_back(project(m_deviceWorld, q.x, q.y));
    }
    if (lineWidth > 0.0f) {
        recordLines({ring}, lineStyle(outline, lineWidth, true, 0xFFFFFFFFu, 0.3f));
    } else if (inverted) {
        const TQuad bg = getBackgroundQuad(0.0f);
        std::vector<std::vector<TFloatPoint>> seams;
        auto inBg = [&](TFloatPoint q) {
            return pointInQuad({int32_t(std::trunc(q.x)), int32_t(std::trunc(q.y))}, bg);
        };
        // A piece of the curve is drawn only if both its ends fall inside the background's quad,
        // so the seam does not run out past the picture.
        for (size_t i = 0; i + 1 < ring.size(); ++i)
            if (inBg(ring[i]) && inBg(ring[i + 1]))
                seams.push_back({ring[i], ring[i + 1]});
        recordLines(std::move(seams), lineStyle(fill, 1.0f, true));
    }
    if (inverted)
        drawClipOutline(layer, shapeClipArea(layer), fill);
    restoreWorldMatrix();
}

// Lays one colour over the background for an attached layer, or over the whole render area for a
// free one. The alpha argument replaces the colour's own alpha, and zero records nothing.
void T3DScene::fillView(T3DBitmapLayer& layer, uint32_t color, int alpha) {
    if (!m_frame || alpha == 0)
        return;
    const uint32_t c = argbWithAlpha(color, alpha);
    if (layer.attached()) {
        m_deviceWorld = backgroundMatrix();
        // Leaves a one pixel rim uncovered on each side: a background 400 wide gives w = 199.
        const float w = float(m_backgroundBitmap->width() - 2) / 2.0f;
        const float h = float(m_backgroundBitmap->height() - 2) / 2.0f;
        recordQuad(c, -w, -h, w, h);
    } else {
        m_deviceWorld = TMatrix4::identity();
        const float w = float(m_renderWidth) / 2.0f, h = float(m_renderHeight) / 2.0f;
        recordQuad(c, -w, -h, w, h);
    }
    restoreWorldMatrix();
}

// Uses only the size of rect, not its position. The quad is centred on the origin of the current
// m_deviceWorld, which the caller sets and which stays unchanged.
void T3DScene::fillRect(T3DBitmapLayer&, const TFloatRect& rect, uint32_t color) {
    if (!m_frame)
        return;
    const float w = rect.width() / 2.0f, h = rect.height() / 2.0f;
    recordQuad(color, -w, -h, w, h);
}

// Counterpart of drawCursorImage for a layer that shows its own area: x and y count from the
// area's top-left corner, and there is no background zoom. The hot spot is placed by the same
// calculation.
void T3DScene::drawSceneCursor(T3DBitmapLayer& layer, float areaWidth, float areaHeight, float x,
                               float y, bool forceLinear) {
    T3DBitmap& cur = *m_cursorBitmap;
    if (!m_frame || !cur.image())
        return;
    const float s = m_cursorScale;
    const float w = float(cur.width()), h = float(cur.height());
    const float cx = x - areaWidth / 2.0f - float(m_hotSpotX) * s + w * s / 2.0f;
    const float cy = areaHeight / 2.0f - y + float(m_hotSpotY) * s - h * s / 2.0f;
    const bool transformed = layer.rotationX() != 0 || layer.rotationY() != 0 ||
                             layer.rotationZ() != 0 || layer.scale() != 1.0f;
    const bool displayScaled = m_displayScale != 1.0f && !usesRenderTarget();
    cur.setLinearFilter(forceLinear || transformed || displayScaled || s != 1.0f);
    // The cursor's shift is put in front of the layer's current matrix so that it takes place in
    // layer space. The saved copy is restored at the end because the caller may go on drawing with
    // it.
    const TMatrix4 saved = m_deviceWorld;
    m_deviceWorld =
        matrixTranslation(cx / kPixelsPerWorldUnit, cy / kPixelsPerWorldUnit, 0.0f) * saved;
    if (s != 1.0f)
        cur.drawRect(*m_frame, mvp(), {0, 0, cur.width(), cur.height()},
                     centredDest(cur.width(), cur.height(), s * w, s * h), false);
    else
        cur.draw(*m_frame, mvp());
    m_deviceWorld = saved;
}

void T3DScene::drawCursorHighlight(T3DBitmapLayer&, float x, float y, float areaWidth,
                                   float areaHeight) {
    if (!m_frame || !m_highlight)
        return;
    // Converts from a top-left origin with y downward to a centred one with y upward. In a 640 x
    // 480 area the point (100, 50) becomes (-220, 190).
    recordDisc(colorToArgb(TColor(m_highlightColor), m_highlightAlpha), x - areaWidth / 2.0f,
               areaHeight / 2.0f - y, float(m_highlightSize), 100);
}

void T3DScene::drawClickEffect(T3DBitmapLayer&, float x, float y, float areaWidth,
                               float areaHeight) {
    if (!m_frame || !m_clickEffect || m_clickSize <= 0)
        return;
    // projectedCircle uses the current m_deviceWorld, so the layer's matrix must already be set
    // when this is called.
    recordLines(
        {projectedCircle(x - areaWidth / 2.0f, areaHeight / 2.0f - y, float(m_clickSize), 100)},
        lineStyle(m_clickColor, 1.8f, true));
}

} // namespace sc
