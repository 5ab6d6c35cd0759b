// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "model/object_base.h"

#include <cstdint>

namespace sc {

class TProgramSettings;

enum TKShapeType : uint8_t {
    kShapeRectangle = 0,
    kShapeEllipse = 1,
};

// Tool codes of the rectangle and ellipse tools.
inline constexpr int kRectangleTool = 4;
inline constexpr int kEllipseTool = 5;

// Largest border width in pixels.
inline constexpr int32_t kShapeMaxLineSize = 10;

// The style a shape is drawn with: colours are ARGB, the opacity is the
// fill's alpha (0..255). With fillOuterArea the fill covers the scene around
// the shape instead of its inside.
struct TKShapeStyle {
    uint32_t borderColor = 0xFF000000;
    int32_t lineSize = 3;
    uint32_t fillColor = 0xFF000000;
    int32_t opacity = 127;
    bool fillOuterArea = true;

    bool operator==(const TKShapeStyle&) const = default;
};

// The last used shape style of the settings record, and storing one there.
TKShapeStyle lastShapeStyle(const TProgramSettings& settings);
void storeLastShapeStyle(TProgramSettings& settings, const TKShapeStyle& style);

// A rectangle or ellipse with a border and a semi-transparent fill, used to
// frame or highlight a part of a scene. It has no picture: the canvas draws
// it from its style, and the movie gets it as a vector shape. With "fill
// outer area" the fill darkens everything around it; such a shape cannot be
// turned.
class TKShape : public TKBase {
public:
    explicit TKShape(TKObjectScene& scene);

    // --- TKBase ---
    void render() override;
    // Keeps the layer's own opacity, which the frame's transform replaces
    // while drawing.
    void draw() override;
    void drawTransformed(bool handled) override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;

    // --- style; each setter stores and re-renders only on a change ---
    uint8_t shapeType() const { return m_shapeType; }
    // 0 rectangle, 1 ellipse; other values are ignored.
    void setShapeType(uint8_t type);
    uint32_t borderColor() const { return m_style.borderColor; }
    void setBorderColor(uint32_t argb);
    int32_t lineSize() const { return m_style.lineSize; }
    // Kept within 0..10.
    void setLineSize(int32_t pixels);
    uint32_t fillColor() const { return m_style.fillColor; }
    void setFillColor(uint32_t argb);
    int32_t opacity() const { return m_style.opacity; }
    // Kept within 0..255.
    void setOpacity(int32_t alpha);
    bool fillOuterArea() const { return m_style.fillOuterArea; }
    void setFillOuterArea(bool on);
    const TKShapeStyle& style() const { return m_style; }
    // All five values at once (one re-render), then the rotation rule.
    void setStyle(const TKShapeStyle& style);

    // The layer turns with its handle only while the outer area is not
    // filled; filling it puts the turn back to 0.
    void applyRotationRule();

    // Forgets the stored opacity so that the next setOpacity re-renders.
    void invalidateOpacity() { m_style.opacity = -1; }

    // The rectangle of the movie shape (fill outer area off) for a scale:
    // the size scaled about the centre, grown by half the border width.
    PixelRect swfShapeRect(double scale) const;

private:
    uint8_t m_shapeType = kShapeRectangle;
    TKShapeStyle m_style;
    int32_t m_drawOpacity = 255;
};

} // namespace sc
