// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/shape.h"

#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rounding.h"

#include <algorithm>

namespace sc {

namespace {

// Keeps a shape's type and style and turns them into canvas drawing calls. A new shape starts from
// the last used style in the settings, while a clone takes the style of its source. Setters
// compare before they store and call render() only on a change; render() itself paints nothing,
// since the style is read again at each draw. draw() must note the layer's opacity before the base
// class draws, because drawTransformed() divides by it.
constexpr int kDefaultSize = 150;
constexpr int kMinSize = 16;

// Replaces the top byte and keeps the colour: 0xFF102030 with alpha 127 becomes 0x7F102030. The
// clamp keeps a larger alpha from losing its high bits in the shift.
uint32_t withAlpha(uint32_t argb, int alpha) {
    return (argb & 0x00FFFFFFu) | (uint32_t(std::clamp(alpha, 0, 255)) << 24);
}

} // namespace

// Line size and opacity are clamped on reading because the settings may hold values outside the
// shape's ranges; colours and the flag are taken as they are.
TKShapeStyle lastShapeStyle(const TProgramSettings& settings) {
    TKShapeStyle s;
    s.borderColor = settings.shapeBorderColour();
    s.lineSize = std::clamp(settings.shapeLineSize(), 0, kShapeMaxLineSize);
    s.fillColor = settings.shapeFillColour();
    s.opacity = std::clamp(settings.shapeOpacity(), 0, 255);
    s.fillOuterArea = settings.shapeFillOuter();
    return s;
}

void storeLastShapeStyle(TProgramSettings& settings, const TKShapeStyle& style) {
    settings.setShapeBorderColour(style.borderColor);
    settings.setShapeLineSize(style.lineSize);
    settings.setShapeFillColour(style.fillColor);
    settings.setShapeOpacity(style.opacity);
    settings.setShapeFillOuter(style.fillOuterArea);
}

// ---- Construction ---------------------------------------------------------------------------

TKShape::TKShape(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindShape);
    setHasTransitions(1);
    m_style = lastShapeStyle(scene.context().settings());
    // Needs m_style to be filled already, since the outer-area flag decides whether the new shape
    // can be turned.
    applyRotationRule();
    setMinSize(kMinSize, kMinSize);
    setDepthCount(2);
    storeBounds({0.0f, 0.0f, float(kDefaultSize), float(kDefaultSize)});
}

TKBase* TKShape::clone(TKObjectScene& target) const {
    TKShape* copy = TKBase::construct<TKShape>(target);
    try {
        copy->assignFrom(*this);
        copy->m_shapeType = m_shapeType;
        copy->m_style = m_style;
        // The style copied above already holds the source's opacity, so setOpacity() would return
        // early. The -1 set here makes the values differ, which forces one render() of the copy.
        copy->invalidateOpacity();
        copy->setOpacity(m_style.opacity);
        copy->applyRotationRule();
    } catch (...) {
        // A half-made copy does not stay on the scene.
        copy->deleteFromSlide();
        return nullptr;
    }
    // If this shape is its scene's event owner, its copy takes that role in the target scene.
    if (scene().eventOwner() == this)
        target.setEventOwner(copy);
    return copy;
}

// ---- Style ----------------------------------------------------------------------------------

void TKShape::setShapeType(uint8_t type) {
    if (type > kShapeEllipse || type == m_shapeType)
        return;
    m_shapeType = type;
    render();
}

void TKShape::setBorderColor(uint32_t argb) {
    if (argb == m_style.borderColor)
        return;
    m_style.borderColor = argb;
    render();
}

void TKShape::setLineSize(int32_t pixels) {
    pixels = std::clamp(pixels, 0, kShapeMaxLineSize);
    if (pixels == m_style.lineSize)
        return;
    m_style.lineSize = pixels;
    render();
}

void TKShape::setFillColor(uint32_t argb) {
    if (argb == m_style.fillColor)
        return;
    m_style.fillColor = argb;
    render();
}

void TKShape::setOpacity(int32_t alpha) {
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == m_style.opacity)
        return;
    m_style.opacity = alpha;
    render();
}

void TKShape::setFillOuterArea(bool on) {
    if (on == m_style.fillOuterArea)
        return;
    m_style.fillOuterArea = on;
    render();
}

void TKShape::setStyle(const TKShapeStyle& style) {
    // Clamping comes before the comparison, so a line size of 12 on a shape that already has 10
    // counts as no change.
    TKShapeStyle wanted = style;
    wanted.lineSize = std::clamp(wanted.lineSize, 0, kShapeMaxLineSize);
    wanted.opacity = std::clamp(wanted.opacity, 0, 255);
    if (!(wanted == m_style)) {
        m_style = wanted;
        render();
    }
    applyRotationRule();
}

void TKShape::applyRotationRule() {
    setRotatable(!m_style.fillOuterArea);
    if (m_style.fillOuterArea)
        setRotationZ(0);
}

// ---- Drawing --------------------------------------------------------------------------------

void TKShape::render() {
    // Nothing to paint: the canvas draws the shape from its style.
}

void TKShape::draw() {
    // Must come before the base call, during which m_opacity can hold the transition's value
    // instead of the layer's own.
    m_drawOpacity = m_opacity;
    TKBase::draw();
}

void TKShape::drawTransformed(bool handled) {
    (void)handled;
    // The transition's alpha (now the layer's opacity) scales the fill's own.
    const int layerOpacity = m_drawOpacity > 0 ? m_drawOpacity : 255;
    // Only the transition's share of the opacity reaches the fill. With a layer opacity of 200, a
    // current 100 and a style opacity of 120, the fill gets 100 * 120 / 200 = 60, while the border
    // takes the 100 directly. A noted opacity of 0 was replaced by 255 above, which avoids
    // dividing by zero.
    const int fillAlpha = roundToInt(double(m_opacity) * m_style.opacity / layerOpacity);
    const uint32_t border = withAlpha(m_style.borderColor, m_opacity);
    const uint32_t fill = withAlpha(m_style.fillColor, fillAlpha);
    const float line = float(m_style.lineSize);
    if (m_shapeType == kShapeEllipse)
        drawEllipse(border, line, m_style.fillOuterArea, fill);
    else
        drawRectangle(border, line, m_style.fillOuterArea, fill);
}

} // namespace sc
