// SPDX-License-Identifier: GPL-3.0-or-later
// A shape in the movie: one vector shape, wrapped in the turning sprite, or
// with its outer area filled one shape covering the scene around a hole.
#include "objects/shape.h"

#include "common/frame_store.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "model/slide.h"

namespace sc {

namespace {

// Sets the layer's scale to 1 for one scope and puts the old one back on
// leaving it, also when the movie build throws.
class UnitScaleScope {
public:
    explicit UnitScaleScope(T3DBitmapLayer& layer) : m_layer(layer), m_saved(layer.scale()) {
        m_layer.setScale(1.0f);
    }
    ~UnitScaleScope() { m_layer.setScale(m_saved); }
    UnitScaleScope(const UnitScaleScope&) = delete;
    UnitScaleScope& operator=(const UnitScaleScope&) = delete;

    float saved() const { return m_saved; }

private:
    T3DBitmapLayer& m_layer;
    float m_saved;
};

PixelRect offsetRect(const PixelRect& r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace

PixelRect TKShape::swfShapeRect(double s) const {
    const double w = bounds().width(), h = bounds().height();
    const double half = m_style.lineSize / 2.0;
    return {roundToInt(-s * w / 2 - half), roundToInt(-s * h / 2 - half),
            roundToInt(s * w / 2 + half), roundToInt(s * h / 2 + half)};
}

bool TKShape::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                  FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    // The scale goes into the geometry; the sprites themselves stay at 1.
    const UnitScaleScope unitScale(*this);
    const double s = unitScale.saved();
    const int lineSize = m_style.lineSize;
    const uint8_t alpha = uint8_t(std::clamp(m_style.opacity, 0, 255));
    const bool ellipse = m_shapeType == kShapeEllipse;

    if (!m_style.fillOuterArea) {
        const PixelRect rect = swfShapeRect(s);
        setSwfCharacterId(ellipse ? movie.addEllipseShape(rect, lineSize, m_style.fillColor, alpha,
                                                          m_style.borderColor)
                                  : movie.addRectangleShape(rect, lineSize, m_style.fillColor,
                                                            alpha, m_style.borderColor));
        defineBaseSprite(movie, 1.0, 1.0);
        return true;
    }

    // The fill covers the recorded frame of the start (attached) or the
    // movie, placed at its centre.
    int width = scene().movieWidth(), height = scene().movieHeight();
    if (attached())
        if (const auto* slide = dynamic_cast<const TKSlide*>(&scene()))
            slide->frames().getFrameSizeAt(startFrame(), width, height);
    const int32_t cx = roundToInt(width / 2.0), cy = roundToInt(height / 2.0);
    m_swfCenterX = cx;
    m_swfCenterY = cy;

    const TFloatRect& b = bounds();
    const double mx = (double(b.left) + b.right) / 2, my = (double(b.top) + b.bottom) / 2;
    const double hw = s * (double(b.right) - b.left) / 2, hh = s * (double(b.bottom) - b.top) / 2;
    PixelRect hole{roundToInt(mx - hw), roundToInt(my - hh), roundToInt(mx + hw),
                   roundToInt(my + hh)};
    PixelRect outer{-cx, -cy, cx, cy};
    if (attached()) {
        hole = offsetRect(hole, -cx, -cy);
        outer = offsetRect(outer, -cx, -cy);
    }
    setSwfCharacterId(ellipse ? movie.addEllipseHoleShape(hole, lineSize, m_style.fillColor, alpha,
                                                          m_style.borderColor, outer)
                              : movie.addFrameShape(hole, lineSize, m_style.fillColor, alpha,
                                                    m_style.borderColor, outer));
    return true;
}

} // namespace sc
