// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/interactive_kinds.h"

#include "objects/button.h"
#include "objects/click_zone.h"

#include <memory>

namespace sc {

namespace {

// Describes buttons and click zones for the list of object kinds: for each, a creation function
// and the properties that can be read and set by id. addInteractiveKinds() is the way in; it
// builds both property lists and appends them with their kinds. Each property wraps plain
// accessors in a getter and a setter that take a TKBase and first test its real type. A getter
// given another kind of object answers a default value; a setter given one, or a value of the
// wrong type, changes nothing and answers false.
TKPropertyDescriptor zoneNumber(const char* id, const char* caption, TKPropertyType type,
                                int64_t min, int64_t max, int64_t (*get)(const TKClickZone&),
                                void (*set)(TKClickZone&, int64_t)) {
    TKPropertyDescriptor d{id, caption, type, min, max, {}, {}, {}};
    // get is a function pointer copied into the closure, so the descriptor stays usable after this
    // builder has returned.
    d.get = [get](const TKBase& o) -> TKPropertyValue {
        const auto* z = dynamic_cast<const TKClickZone*>(&o);
        return z ? get(*z) : int64_t(0);
    };
    d.set = [set, min, max](TKBase& o, const TKPropertyValue& v) {
        auto* z = dynamic_cast<TKClickZone*>(&o);
        const int64_t* n = std::get_if<int64_t>(&v);
        // The limits are checked before the call because the accessors below narrow the number:
        // with the opacity limits 0 to 255, 255 is passed on, while 256 and -1 are refused.
        if (!z || !n || *n < min || *n > max)
            return false;
        set(*z, *n);
        return true;
    };
    return d;
}

std::vector<TKPropertyDescriptor> clickZoneProperties() {
    using Z = TKClickZone;
    using T = TKPropertyType;
    // The largest colour is 4294967295, more than a signed 32-bit integer holds, so colours travel
    // as int64_t and are cast back to uint32_t.
    constexpr int64_t kArgbMax = 0xFFFFFFFFll;
    std::vector<TKPropertyDescriptor> list = {
        zoneNumber(
            "borderColor", "Border Color", T::Argb, 0, kArgbMax,
            [](const Z& z) { return int64_t(z.borderColor()); },
            [](Z& z, int64_t v) { z.setBorderColor(uint32_t(v)); }),
        zoneNumber(
            "lineSize", "Line Size", T::Integer, 0, 10,
            [](const Z& z) { return int64_t(z.lineSize()); },
            [](Z& z, int64_t v) { z.setLineSize(int32_t(v)); }),
        zoneNumber(
            "fillColor", "Fill Color", T::Argb, 0, kArgbMax,
            [](const Z& z) { return int64_t(z.fillColor()); },
            [](Z& z, int64_t v) { z.setFillColor(uint32_t(v)); }),
        zoneNumber(
            "opacity", "Opacity", T::Integer, 0, 255,
            [](const Z& z) { return int64_t(z.opacity()); },
            [](Z& z, int64_t v) { z.setOpacity(int32_t(v)); }),
        zoneNumber(
            "clickKind", "Event", T::Choice, 0, 2,
            [](const Z& z) { return int64_t(z.clickKind()); },
            [](Z& z, int64_t v) { z.setClickKind(uint8_t(v)); }),
    };
    // clickKind has to stay the last entry above, since back() is how it gets its names, one for
    // each value from 0 to 2.
    list.back().choices = {"Click", "DoubleClick", "RightClick"};
    TKPropertyDescriptor hand{"handCursor", "Hand Cursor", T::Flag, 0, 1, {}, {}, {}};
    hand.get = [](const TKBase& o) -> TKPropertyValue {
        const auto* z = dynamic_cast<const Z*>(&o);
        return z && z->handCursor();
    };
    hand.set = [](TKBase& o, const TKPropertyValue& v) {
        auto* z = dynamic_cast<Z*>(&o);
        // get_if does not convert: a value holding the int64_t 1 is refused here.
        const bool* b = std::get_if<bool>(&v);
        if (!z || !b)
            return false;
        z->setHandCursor(*b);
        return true;
    };
    // Inserting at the front makes Hand Cursor the first property and leaves clickKind the last.
    list.insert(list.begin(), std::move(hand));
    return list;
}

std::vector<TKPropertyDescriptor> buttonProperties() {
    using T = TKPropertyType;
    auto text = [](const char* id, const char* caption, T type, std::string (*get)(const TKButton&),
                   void (*set)(TKButton&, const std::string&)) {
        // Text has no range: both limits are 0 and the setter does not look at them.
        TKPropertyDescriptor d{id, caption, type, 0, 0, {}, {}, {}};
        d.get = [get](const TKBase& o) -> TKPropertyValue {
            const auto* b = dynamic_cast<const TKButton*>(&o);
            return b ? get(*b) : std::string();
        };
        d.set = [set](TKBase& o, const TKPropertyValue& v) {
            auto* b = dynamic_cast<TKButton*>(&o);
            const std::string* s = std::get_if<std::string>(&v);
            if (!b || !s)
                return false;
            set(*b, *s);
            return true;
        };
        return d;
    };
    return {
        text(
            "text", "Text", T::RichText, [](const TKButton& b) { return b.text(); },
            [](TKButton& b, const std::string& v) { b.setText(v); }),
        text(
            "style", "Style", T::Text, [](const TKButton& b) { return b.style(); },
            [](TKButton& b, const std::string& v) { b.setStyle(v); }),
        text(
            "glyph", "Glyph", T::Text, [](const TKButton& b) { return b.glyph(); },
            [](TKButton& b, const std::string& v) { b.setGlyph(v); }),
    };
}

} // namespace

// Nothing checks for kinds already in the list, so a second call on the same list would append
// both again.
void addInteractiveKinds(std::vector<TKObjectKindDescriptor>& kinds) {
    kinds.push_back({kKindButton, "button", "Button",
                     [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                         return std::make_unique<TKButton>(scene);
                     },
                     buttonProperties()});
    kinds.push_back({kKindClickZone, "clickZone", "Click Zone",
                     [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                         return std::make_unique<TKClickZone>(scene);
                     },
                     clickZoneProperties()});
}

} // namespace sc
