// SPDX-License-Identifier: GPL-3.0-or-later
// TKMovie: rectangles, ellipses, holes, frames, bitmap rectangles and
// placements.
#include "flash/movie.h"

#include "flash/swf_control_tags.h"
#include "flash/swf_shape.h"

#include <algorithm>
#include <array>
#include <memory>

namespace sc {

namespace {

Twips tw(int64_t pixels) {
    return Twips::fromPixels(pixels);
}

FColor colorOf(uint32_t argb, uint8_t alpha) {
    return FColor::createRGBA(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), alpha);
}

FRect boundsOf(const PixelRect& r) {
    return FRect(tw(r.left), tw(r.top), tw(r.right), tw(r.bottom));
}

// A shape with one solid fill and, for a positive line width, one line of
// lineColor; the styles are finished.
struct SolidShape {
    std::unique_ptr<FDTDefineShape3> shape;
    int fill = 0;
    int line = 0;
};

SolidShape solidShape(TKMovie& movie, const FRect& bounds, int lineWidth, uint32_t fillColor,
                      uint8_t fillAlpha, uint32_t lineColor) {
    SolidShape s;
    s.shape = std::make_unique<FDTDefineShape3>(movie, bounds);
    s.fill = s.shape->addSolidFill(colorOf(fillColor, fillAlpha));
    if (lineWidth > 0)
        s.line = s.shape->addLineStyle(tw(lineWidth), colorOf(lineColor, 255));
    s.shape->finishStyles();
    return s;
}

// Starts a path at (x, y) twips with the fill and the line (0 = none).
void moveTo(FDTDefineShape3& shape, int64_t x, int64_t y, int fill, int line, bool setLine) {
    shape.addShapeRecord(std::make_unique<FShapeRecChange>(
        setLine, true, false, true, Twips(int32_t(x)), Twips(int32_t(y)), 0, fill, line));
}

void edge(FDTDefineShape3& shape, int64_t dx, int64_t dy) {
    shape.addShapeRecord(
        std::make_unique<FShapeRecEdgeStraight>(Twips(int32_t(dx)), Twips(int32_t(dy))));
}

// From the bottom-right corner: left, up, right, down.
void rectanglePath(FDTDefineShape3& shape, int64_t w, int64_t h) {
    edge(shape, -w, 0);
    edge(shape, 0, -h);
    edge(shape, w, 0);
    edge(shape, 0, h);
}

void end(FDTDefineShape3& shape) {
    shape.addShapeRecord(std::make_unique<FShapeRecEnd>());
}

// trunc(k / 10000 x v) in exact decimal arithmetic, so that the factors of
// the ellipse (0.8535, 0.1465, 0.207) are taken as written.
int64_t scaled(int64_t k, int64_t v) {
    return k * v / 10000;
}

// Eight quadratic curves from the lower right 45 degree point through the
// bottom, left, top and right extremes back to it.
void ellipsePath(FDTDefineShape3& shape, const PixelRect& r, int lineWidth, int fill, int line) {
    const int64_t w = lineWidth;
    const int64_t h = w - w / 2;
    const int64_t W = wideTwips(int64_t(r.right) - r.left - w);
    const int64_t H = wideTwips(int64_t(r.bottom) - r.top - w);
    const int64_t x0 = wideTwips(r.left + h);
    const int64_t y0 = wideTwips(r.top + h);
    moveTo(shape, (8535 * W + 10000 * x0) / 10000, (8535 * H + 10000 * y0) / 10000, fill, line,
           true);
    // Control x, control y, anchor x, anchor y, in ten-thousandths of W or H.
    static constexpr std::array<std::array<int, 4>, 8> kCurves = {{
        {-1465, 1465, -2070, 0},
        {-2070, 0, -1465, -1465},
        {-1465, -1465, 0, -2070},
        {0, -2070, 1465, -1465},
        {1465, -1465, 2070, 0},
        {2070, 0, 1465, 1465},
        {1465, 1465, 0, 2070},
        {0, 2070, -1465, 1465},
    }};
    for (const auto& c : kCurves)
        shape.addShapeRecord(std::make_unique<FShapeRecEdgeCurved>(
            Twips(int32_t(scaled(c[0], W))), Twips(int32_t(scaled(c[1], H))),
            Twips(int32_t(scaled(c[2], W))), Twips(int32_t(scaled(c[3], H)))));
}

} // namespace

uint16_t TKMovie::addBitmapRectShape(int x, int y, int width, int height, uint16_t bitmapId) {
    auto shape = std::make_unique<FDTDefineShape3>(
        *this, FRect(tw(x), tw(y), tw(int64_t(x) + width), tw(int64_t(y) + height)));
    // One bitmap pixel on one stage pixel: the bitmap is scaled to twips.
    const Fixed16 pixelScale(Twips::kPerPixel * Fixed16::one().raw);
    FMatrix matrix(true, pixelScale, pixelScale, false, 0, 0, tw(x), tw(y));
    int fill = shape->addFillStyle(std::make_unique<FFillStyleBitmap>(bitmapId, matrix));
    shape->finishStyles();
    moveTo(*shape, wideTwips(int64_t(x) + width), wideTwips(int64_t(y) + height), fill, 0, false);
    rectanglePath(*shape, wideTwips(width), wideTwips(height));
    end(*shape);
    return addObject(std::move(shape))->characterId();
}

uint16_t TKMovie::addRectangleShape(const PixelRect& rect, int lineWidth, uint32_t fillColor,
                                    uint8_t fillAlpha, uint32_t lineColor) {
    const int64_t w = std::max(lineWidth, 0);
    const int64_t h = w - w / 2;
    const int64_t o = w % 2;
    SolidShape s = solidShape(*this, boundsOf(rect), int(w), fillColor, fillAlpha, lineColor);
    moveTo(*s.shape, wideTwips(rect.right - h), wideTwips(rect.bottom - h), s.fill, s.line, true);
    rectanglePath(*s.shape, wideTwips(int64_t(rect.right) - rect.left - 2 * h + o),
                  wideTwips(int64_t(rect.bottom) - rect.top - 2 * h + o));
    end(*s.shape);
    return addObject(std::move(s.shape))->characterId();
}

uint16_t TKMovie::addEllipseShape(const PixelRect& rect, int lineWidth, uint32_t fillColor,
                                  uint8_t fillAlpha, uint32_t lineColor) {
    const int w = std::max(lineWidth, 0);
    SolidShape s = solidShape(*this, boundsOf(rect), w, fillColor, fillAlpha, lineColor);
    ellipsePath(*s.shape, rect, w, s.fill, s.line);
    end(*s.shape);
    return addObject(std::move(s.shape))->characterId();
}

uint16_t TKMovie::addEllipseHoleShape(const PixelRect& ellipseRect, int lineWidth,
                                      uint32_t fillColor, uint8_t fillAlpha, uint32_t lineColor,
                                      const PixelRect& outerRect) {
    const int w = std::max(lineWidth, 0);
    SolidShape s = solidShape(*this, boundsOf(outerRect), w, fillColor, fillAlpha, lineColor);
    ellipsePath(*s.shape, ellipseRect, w, s.fill, s.line);
    // The same fill around the outer rectangle: the ellipse stays empty.
    moveTo(*s.shape, wideTwips(outerRect.right), wideTwips(outerRect.bottom), s.fill, 0, true);
    rectanglePath(*s.shape, wideTwips(int64_t(outerRect.right) - outerRect.left),
                  wideTwips(int64_t(outerRect.bottom) - outerRect.top));
    end(*s.shape);
    return addObject(std::move(s.shape))->characterId();
}

uint16_t TKMovie::addFrameShape(const PixelRect& innerRect, int lineWidth, uint32_t fillColor,
                                uint8_t fillAlpha, uint32_t lineColor, const PixelRect& outerRect) {
    const int64_t w = std::max(lineWidth, 0);
    const int64_t t = w / 2;
    const int64_t h = w - t;
    const int64_t o = w % 2;
    // The outer path starts 10 pixels beyond the left and top of outerRect;
    // the bounds include that margin so they hold everything drawn.
    constexpr int kMargin = 10;
    PixelRect bounds = outerRect;
    bounds.left -= kMargin;
    bounds.top -= kMargin;
    SolidShape s = solidShape(*this, boundsOf(bounds), int(w), fillColor, fillAlpha, lineColor);
    moveTo(*s.shape, wideTwips(innerRect.right + t), wideTwips(innerRect.bottom + t), s.fill,
           s.line, true);
    rectanglePath(*s.shape, wideTwips(int64_t(innerRect.right) - innerRect.left + 2 * h + o),
                  wideTwips(int64_t(innerRect.bottom) - innerRect.top + 2 * h + o));
    moveTo(*s.shape, wideTwips(outerRect.right), wideTwips(outerRect.bottom), s.fill, 0, true);
    rectanglePath(*s.shape, wideTwips(int64_t(outerRect.right) - outerRect.left + kMargin),
                  wideTwips(int64_t(outerRect.bottom) - outerRect.top + kMargin));
    end(*s.shape);
    return addObject(std::move(s.shape))->characterId();
}

FCTPlaceObject2* TKMovie::addPlaceObject(uint16_t characterId, std::optional<FMatrix> matrix,
                                         std::optional<FCXFormWAlpha> cxform, uint16_t depth) {
    return addObject(std::make_unique<FCTPlaceObject2>(
        false, false, characterId != 0, characterId == 0, depth, characterId, std::move(matrix),
        std::move(cxform), 0, std::string(), 0));
}

FCTPlaceObject2* TKMovie::placeCharacter(uint16_t characterId, uint16_t depth) {
    std::optional<FMatrix> matrix;
    if (characterId != 0)
        matrix = FMatrix::identity();
    return addPlaceObject(characterId, matrix, std::nullopt, depth);
}

} // namespace sc
