// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom area kind as the kind registry describes it, and the zoom area
// tool, which asks for the source rectangle before it makes the object.
#include "model/project.h"
#include "model/slide.h"
#include "objects/kind_properties.h"
#include "objects/zoom_area.h"

#include <memory>

namespace sc {

namespace {

// Rebuilds the picture after a change of what it is made of.
void rebuilt(TKZoomArea& z) {
    z.rebuildBitmap();
    z.uploadImage();
}

} // namespace

// Each entry pairs a getter with a setter. Setters that change what is painted into the layer's
// picture go through rebuilt; outer colour, opacity and cover are applied while drawing, so
// storing them is enough.
TKObjectKindDescriptor zoomAreaKindDescriptor() {
    using P = TKKindProperties<TKZoomArea>;
    using Z = TKZoomArea;
    using T = TKPropertyType;
    // Held in 64 bits because an opaque ARGB value exceeds a signed 32-bit integer.
    constexpr int64_t kColourMax = 0xFFFFFFFFll;
    std::vector<TKPropertyDescriptor> properties = {
        P::number(
            "borderColor", "Border Color", T::Argb, 0, kColourMax,
            [](const Z& z) { return int64_t(z.borderColor()); },
            [](Z& z, int64_t v) {
                z.setBorderColor(uint32_t(v));
                rebuilt(z);
            }),
        P::number(
            "borderWidth", "Border Width", T::Integer, 0, kZoomMaxBorderWidth,
            [](const Z& z) { return int64_t(z.borderWidth()); },
            [](Z& z, int64_t v) {
                // The width changes the margin and with it the layer: for a source 200 wide with
                // glow, going from 2 to 5 takes the picture from 228 to 234.
                z.setBorderWidth(int32_t(v));
                rebuilt(z);
            }),
        P::number(
            "outerColor", "Outer Color", T::Argb, 0, kColourMax,
            [](const Z& z) { return int64_t(z.outerColor()); },
            [](Z& z, int64_t v) { z.setOuterColor(uint32_t(v)); }),
        P::number(
            "outerOpacity", "Opacity", T::Integer, 0, 255,
            [](const Z& z) { return int64_t(z.outerOpacity()); },
            [](Z& z, int64_t v) { z.setOuterOpacity(int32_t(v)); }),
        P::flag(
            "glow", "Glow", [](const Z& z) { return z.glow(); },
            [](Z& z, bool v) {
                // Switching the glow adds or removes 12 pixels on each side; as the top-left
                // corner stays, the copy shifts by 12 within the scene.
                z.setGlow(v);
                rebuilt(z);
            }),
        P::number(
            "glowColor", "Glow Color", T::Argb, 0, kColourMax,
            [](const Z& z) { return int64_t(z.glowColor()); },
            [](Z& z, int64_t v) {
                z.setGlowColor(uint32_t(v));
                rebuilt(z);
            }),
        P::flag(
            "cover", "Cover", [](const Z& z) { return z.cover(); },
            [](Z& z, bool v) { z.setCover(v); }),
        P::number(
            "coverColor", "Cover Color", T::Argb, 0, kColourMax,
            [](const Z& z) { return int64_t(z.coverColor()); },
            [](Z& z, int64_t v) { z.setCoverColor(uint32_t(v)); }),
        P::flag(
            "live", "Live", [](const Z& z) { return z.live(); },
            [](Z& z, bool v) {
                // The flag decides which record updateZoomImage copies, so the picture has to be
                // taken again.
                z.setLive(v);
                rebuilt(z);
            }),
    };
    return {kKindZoomArea, "zoomArea", "Zoom Area",
            [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                return std::make_unique<TKZoomArea>(scene);
            },
            std::move(properties)};
}

void setZoomAreaToolSetup() {
    setObjectToolSetup(kZoomAreaTool, [](TKBase& object, int) {
        auto* zoom = dynamic_cast<TKZoomArea*>(&object);
        auto* slide = dynamic_cast<TKSlide*>(&object.scene());
        // Each false here means the set-up did not finish: no slide, no picker, no picture or a
        // cancelled choice.
        if (!zoom || !slide || !zoomSourcePicker())
            return false;
        QImage picture = slide->background();
        if (picture.isNull())
            picture = zoom->startPicture();
        if (picture.isNull())
            return false;
        // Starts empty, which TZoomSelection takes as no selection yet.
        PixelRect rect{0, 0, 0, 0};
        if (!zoomSourcePicker()(picture, rect))
            return false;
        zoom->setSourceRect(rect);
        // setSourceRect only stores, so the picture and layer size follow from this call.
        zoom->rebuildBitmap();
        // Samples the cover colour one pixel inside the source's corner. The clamp keeps
        // QImage::pixel within the picture, for example at 0 when it is just 1 pixel wide.
        const int px = std::clamp(rect.left + 1, 0, picture.width() - 1);
        const int py = std::clamp(rect.top + 1, 0, picture.height() - 1);
        // Forces full opacity whatever the pixel's alpha: 0x00336699 becomes 0xFF336699.
        zoom->setCoverColor(0xFF000000u | (picture.pixel(px, py) & 0x00FFFFFFu));
        return true;
    });
}

} // namespace sc
