// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/object_base.h"

#include <cstdint>

namespace sc {

// A rectangle of a scene that waits for the viewer's click. Event 1 runs on
// a click inside it, event 2 on a click outside, event 3 when the pointer
// enters it. The editor shows it tinted and hatched; the movie draws it in
// its fill and border.
class TKClickZone : public TKBase {
public:
    enum ClickKind : uint8_t { kClick = 0, kDoubleClick = 1, kRightClick = 2 };

    explicit TKClickZone(TKObjectScene& scene);

    // --- TKBase ---
    void render() override;
    // Places its own twin sprites at its depth and answers false.
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;
    void deleteFromSlide() override;

    // --- fields (each setter re-renders only on a change) ---
    bool handCursor() const { return m_handCursor; }
    void setHandCursor(bool on) { m_handCursor = on; }
    uint32_t borderColor() const { return m_borderColor; }
    void setBorderColor(uint32_t argb);
    // 0..10 pixels; 0 draws no border in the movie.
    int32_t lineSize() const { return m_lineSize; }
    void setLineSize(int32_t pixels);
    uint32_t fillColor() const { return m_fillColor; }
    void setFillColor(uint32_t argb);
    int32_t opacity() const { return m_opacity; }
    void setOpacity(int32_t alpha);
    uint8_t clickKind() const { return m_clickKind; }
    void setClickKind(uint8_t kind) { m_clickKind = kind <= kRightClick ? kind : uint8_t(kClick); }

private:
    bool m_handCursor = true;
    uint32_t m_borderColor = 0xFFFF0000u;
    int32_t m_lineSize = 0;
    uint32_t m_fillColor = 0xFF00FF00u;
    int32_t m_opacity = 51;
    uint8_t m_clickKind = kClick;
};

// The editor picture of a zone of w x h: the fill at the opacity, the border
// inside the edge (a dotted frame without one) and diagonal green hatching.
QImage drawClickZonePicture(int w, int h, uint32_t fill, int32_t opacity, uint32_t border,
                            int32_t lineSize);

} // namespace sc
