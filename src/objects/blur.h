// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "model/object_base.h"
#include "model/slide_geometry.h"

#include <cstdint>

namespace sc {

class TKSlide;

// Tool code of the blur tool.
inline constexpr int kBlurTool = 14;

// Blur strengths: the editor blurs with the index as box radius (three
// passes); the movie's label carries the radius of the index's table row.
inline constexpr int32_t kBlurRadiusMin = 1;
inline constexpr int32_t kBlurRadiusMax = 4;
inline constexpr int kBlurPasses = 3;
// The movie's blur radius for an index 1..4 (3, 5, 6, 8); other indexes are
// kept within the table.
int blurMovieRadius(int32_t index);

// A blurred rectangle of the recorded screen, to hide a password or a name.
// Its rectangle lives in recording pixels, so it stays on the same screen
// content whatever the view of the recording; the layer's bounds follow it.
// The editor blurs the scene's background under it; the movie gets the blur
// burnt into the recorded pictures and a "scblur" marker sprite with the
// rectangle and radius.
class TKBlur : public TKBase, public TKBlurArea {
public:
    explicit TKBlur(TKObjectScene& scene);
    ~TKBlur() override;

    // --- TKBase ---
    void setBounds(const TFloatRect& rect) override;
    void updateContextMenu(TLayerMenu& menu) const override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;
    void deleteFromSlide() override;

    // --- TKBlurArea ---
    // Blurs the rectangle's part of the picture (nothing outside it).
    void paintBlur(QImage& picture) const override;
    void applyRectToBounds() override;
    PixelRect blurredRect() const override { return m_rect; }

    const PixelRect& rect() const { return m_rect; }
    // Sets the rectangle and moves the layer over it.
    void setRect(const PixelRect& rect);
    int32_t radiusIndex() const { return m_radiusIndex; }
    // Kept within 1..4.
    void setRadiusIndex(int32_t index);

    // The layer bounds in recording pixels, and back (see the canvas view).
    PixelRect getSceneRect() const;
    TFloatRect getBoundsFromRect() const;
    void updateRectFromBounds() { m_rect = getSceneRect(); }

    // The marker sprite's label: "left,top,width,height,radius,".
    std::string swfLabel() const;

private:
    TKSlide* slide() const;

    PixelRect m_rect{0, 0, 32, 32};
    int32_t m_radiusIndex = 1;
    // Set while the layer follows the rectangle, so that the rounding of the
    // way back does not move the rectangle.
    bool m_applyingRect = false;
};

} // namespace sc
