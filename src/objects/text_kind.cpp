// SPDX-License-Identifier: GPL-3.0-or-later
// The text kind as the kind registry describes it.
#include "objects/kind_properties.h"
#include "objects/text_object.h"

#include <memory>

namespace sc {

// Builds the description through which the editor reads and changes a text object. Each property
// pairs a getter with a setter that calls the object's own method, so a change from the editor
// takes the same path as one made in code. Box values are read through box(), while the text,
// alignment and outline colour have getters of their own.
TKObjectKindDescriptor textKindDescriptor() {
    using P = TKKindProperties<TKText>;
    using X = TKText;
    using T = TKPropertyType;
    // The largest 32-bit ARGB value, held in 64 bits because opaque white, 0xFFFFFFFF, would not
    // fit a signed 32-bit number.
    constexpr int64_t kColourMax = 0xFFFFFFFFll;
    // The setters cast without checking, so they rely on the min and max given beside them: 0..2
    // fits the uint8_t of the alignment, and 0..kColourMax fits uint32_t. The alignment value is
    // also the index into its three choices, so their order must match the numbers.
    std::vector<TKPropertyDescriptor> properties = {
        P::text(
            "text", "Text", T::RichText, [](const X& t) { return t.text(); },
            [](X& t, const std::string& v) { t.setText(v); }),
        P::number(
            "verticalAlign", "Vertical alignment", T::Choice, 0, 2,
            [](const X& t) { return int64_t(t.verticalAlign()); },
            [](X& t, int64_t v) { t.setVerticalAlign(uint8_t(v)); }, {"Top", "Middle", "Bottom"}),
        P::number(
            "borderColor", "Border Color", T::Argb, 0, kColourMax,
            [](const X& t) { return int64_t(t.box().borderColor); },
            [](X& t, int64_t v) { t.setBorderColor(uint32_t(v)); }),
        P::number(
            "borderSize", "Thickness", T::Integer, 0, 255,
            [](const X& t) { return int64_t(t.box().borderSize); },
            [](X& t, int64_t v) { t.setBorderSize(int32_t(v)); }),
        P::number(
            "padding", "Padding", T::Integer, 0, 1000,
            [](const X& t) { return int64_t(t.box().padding); },
            [](X& t, int64_t v) { t.setPadding(int32_t(v)); }),
        P::flag(
            "gradient", "Gradient - Vertical", [](const X& t) { return t.box().gradient; },
            [](X& t, bool v) { t.setGradient(v); }),
        P::number(
            "fillColor1", "Fill Color", T::Argb, 0, kColourMax,
            [](const X& t) { return int64_t(t.box().fillColor1); },
            [](X& t, int64_t v) { t.setFillColor1(uint32_t(v)); }),
        P::number(
            "fillColor2", "Fill Color (bottom)", T::Argb, 0, kColourMax,
            [](const X& t) { return int64_t(t.box().fillColor2); },
            [](X& t, int64_t v) { t.setFillColor2(uint32_t(v)); }),
        P::number(
            "opacity", "Opacity", T::Integer, 0, 255,
            [](const X& t) { return int64_t(t.box().opacity); },
            [](X& t, int64_t v) { t.setOpacity(int32_t(v)); }),
        P::flag(
            "shadow", "Drop Shadow", [](const X& t) { return t.box().shadow; },
            [](X& t, bool v) { t.setDropShadow(v); }),
        P::number(
            "outlineColor", "Outline Color", T::Argb, 0, kColourMax,
            [](const X& t) { return int64_t(t.outlineColor()); },
            [](X& t, int64_t v) { t.setOutlineColor(uint32_t(v)); }),
    };
    // The values follow the field order of TKObjectKindDescriptor.
    return {kKindText, "text", "Text",
            [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                // The lambda captures nothing, so the factory stays usable after this function has
                // returned; the caller owns the new object.
                return std::make_unique<TKText>(scene);
            },
            std::move(properties)};
}

} // namespace sc
