// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/click_zone.h"

#include "common/bitmap.h"
#include "common/program_context.h"
#include "common/program_settings.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Length of a new zone's life in frames.
constexpr int32_t kZoneFrames = 24;

// Replaces the alpha byte and keeps the colour: 0xFF00FF00 with alpha 51 gives 0x3300FF00.
QRgb withAlpha(uint32_t argb, int alpha) {
    return (argb & 0x00FFFFFFu) | (uint32_t(std::clamp(alpha, 0, 255)) << 24);
}

// The corners are inclusive. A rectangle turned inside out draws nothing, which the border loop
// relies on when its lines are thicker than the zone.
void frameRect(QImage& picture, int l, int t, int r, int b, QRgb colour) {
    if (l > r || t > b)
        return;
    for (int x = l; x <= r; ++x) {
        picture.setPixel(x, t, colour);
        picture.setPixel(x, b, colour);
    }
    for (int y = t; y <= b; ++y) {
        picture.setPixel(l, y, colour);
        picture.setPixel(r, y, colour);
    }
}

} // namespace

QImage drawClickZonePicture(int w, int h, uint32_t fill, int32_t opacity, uint32_t border,
                            int32_t lineSize) {
    if (!bitmapSizeAllowed(w, h))
        return QImage();
    QImage picture = newBitmap(w, h);
    picture.fill(withAlpha(fill, opacity));
    // Leaves the outermost ring transparent, so a solid border starts one pixel in; without a
    // border the dotted frame takes this ring.
    frameRect(picture, 0, 0, w - 1, h - 1, 0x00000000u);

    int l = 0, t = 0, r = w - 1, b = h - 1;
    if (lineSize > 0) {
        for (int i = 0; i < lineSize; ++i) {
            // Moves inward before drawing, so l, t, r and b end on the innermost border ring. A
            // 100 x 50 zone with two lines ends at 2, 2, 97, 47, and the hatching then covers x
            // 5..93 and y 5..43.
            ++l, ++t, --r, --b;
            frameRect(picture, l, t, r, b, withAlpha(border, 255));
        }
    } else {
        // Black, black, black, black, white round the outermost pixels.
        int k = 0;
        // The counter runs on through all four sides, so the pattern doesn't restart at a corner.
        // Each loop leaves out the corner the one before it drew: a 4 x 3 picture takes 4 + 2 + 3
        // + 1 = 10 dots.
        auto dot = [&](int x, int y) {
            picture.setPixel(x, y, k++ % 5 == 4 ? 0xFFFFFFFFu : 0xFF000000u);
        };
        for (int x = 0; x < w; ++x)
            dot(x, 0);
        for (int y = 1; y < h; ++y)
            dot(w - 1, y);
        for (int x = w - 2; x >= 0; --x)
            dot(x, h - 1);
        for (int y = h - 2; y > 0; --y)
            dot(0, y);
    }

    // One dot in five per row, the pattern one place further left on each
    // row, so the dots line up diagonally.
    const QRgb hatch = qRgba(0x00, 0x7F, 0x00, 130);
    int shift = 0;
    // The shift rises before a row is drawn, so the first row has dots at offsets 4, 9, 14 and the
    // next at 3, 8, 13. Without a border, a side shorter than 8 pixels leaves no room for
    // hatching.
    for (int y = t + 3; y <= b - 4; ++y) {
        shift = (shift + 1) % 5;
        for (int x = l + 3; x <= r - 4; ++x)
            if ((x - (l + 3) + shift) % 5 == 0)
                picture.setPixel(x, y, hatch);
    }
    return picture;
}

TKClickZone::TKClickZone(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindClickZone);
    setHasEvents(1);
    setHasTransitions(0);
    const TProgramSettings& s = scene.context().settings();
    // The fields are set directly, with the clamps the setters use, and one render at the end
    // covers them all.
    m_handCursor = true;
    m_borderColor = s.clickZoneBorderColour();
    m_lineSize = std::clamp(s.clickZoneLineSize(), 0, 10);
    m_fillColor = s.clickZoneFillColour();
    m_opacity = std::clamp(s.clickZoneOpacity(), 0, 255);
    m_clickKind = kClick;
    // The end frame is inclusive: a zone starting at frame 0 ends at 23.
    m_endFrame = m_startFrame + kZoneFrames - 1;
    render();
}

void TKClickZone::render() {
    const double w = std::nearbyint(double(m_bounds.right) - m_bounds.left);
    const double h = std::nearbyint(double(m_bounds.bottom) - m_bounds.top);
    // Clamped before the cast to int; a size the drawing function doesn't allow leaves an empty
    // picture.
    m_image = drawClickZonePicture(int(std::clamp(w, 0.0, double(kMaxBitmapSide))),
                                   int(std::clamp(h, 0.0, double(kMaxBitmapSide))), m_fillColor,
                                   m_opacity, m_borderColor, m_lineSize);
    TKBase::render();
}

void TKClickZone::setBorderColor(uint32_t argb) {
    if (argb == m_borderColor)
        return;
    m_borderColor = argb;
    render();
}

void TKClickZone::setLineSize(int32_t pixels) {
    // Clamped before the comparison, so asking for 15 when the size is already 10 counts as no
    // change.
    pixels = std::clamp(pixels, 0, 10);
    if (pixels == m_lineSize)
        return;
    m_lineSize = pixels;
    render();
}

void TKClickZone::setFillColor(uint32_t argb) {
    if (argb == m_fillColor)
        return;
    m_fillColor = argb;
    render();
}

void TKClickZone::setOpacity(int32_t alpha) {
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == m_opacity)
        return;
    m_opacity = alpha;
    render();
}

TKBase* TKClickZone::clone(TKObjectScene& target) const {
    TKClickZone* copy = TKBase::construct<TKClickZone>(target);
    copy->assignFrom(*this);
    // Copied without the setters, which would render once per changed field.
    copy->m_handCursor = m_handCursor;
    copy->m_borderColor = m_borderColor;
    copy->m_lineSize = m_lineSize;
    copy->m_fillColor = m_fillColor;
    copy->m_opacity = m_opacity;
    copy->m_clickKind = m_clickKind;
    copy->render();
    // Event numbers start at 1 and include kEventCount.
    for (int e = 1; e <= kEventCount; ++e)
        copyEventTo(*copy, e);
    if (scene().eventOwner() == this)
        target.selectObject(copy);
    return copy;
}

void TKClickZone::deleteFromSlide() {
    for (int e = 1; e <= kEventCount; ++e)
        deleteEventContents(e);
    TKBase::deleteFromSlide();
}

} // namespace sc
