// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/edit_box.h"

#include "objects/kind_properties.h"

#include <memory>

namespace sc {

// Builds the registry entry through which generic editors create an edit box and read or change it
// by property name. Each property is a getter and setter pair over the public TKEdit methods, so a
// change made here follows the same path as one made in code. Most come from the TKKindProperties
// helpers; the answers are wired by hand because setAnswersText() can refuse a value. The key is
// exchanged as a choice index, where 1 stands for Tab and 0 for Enter, not as the key code 9 or
// 13.
TKObjectKindDescriptor editBoxKindDescriptor() {
    using P = TKKindProperties<TKEdit>;
    using E = TKEdit;
    using T = TKPropertyType;
    // Held in 64 bits because a colour with its top byte set would turn negative in a signed
    // 32-bit value and fall below the minimum of 0.
    constexpr int64_t kColourMax = 0xFFFFFFFFll;
    // The answers one a line; a refused answer fails the set.
    TKPropertyDescriptor answers{"text", "Correct Entries", T::Text, 0, 0, {}, {}, {}};
    // An object of another kind yields an empty text instead of failing.
    answers.get = [](const TKBase& o) -> TKPropertyValue {
        const E* e = P::cast(o);
        return e ? e->answersText() : std::string();
    };
    // False when the object is no edit box, when the value holds something other than a string, or
    // when setAnswersText() refuses an answer.
    answers.set = [](TKBase& o, const TKPropertyValue& v) {
        E* e = P::cast(o);
        const std::string* s = std::get_if<std::string>(&v);
        return e && s && e->setAnswersText(*s);
    };
    std::vector<TKPropertyDescriptor> properties = {
        std::move(answers),
        P::text(
            "style", "Style", T::Text, [](const E& e) { return e.style(); },
            [](E& e, const std::string& v) { e.setStyle(v); }),
        P::number(
            "color", "Color", T::Colour, 0, kColourMax,
            [](const E& e) { return int64_t(e.color().value()); },
            [](E& e, int64_t v) { e.setColor(TColor(uint32_t(v))); }),
        P::flag(
            "password", "Password", [](const E& e) { return e.password(); },
            [](E& e, bool v) { e.setPassword(v); }),
        P::flag(
            "caseSensitive", "Case Sensitive", [](const E& e) { return e.caseSensitive(); },
            [](E& e, bool v) { e.setCaseSensitive(v); }),
        P::flag(
            "checkAsYouType", "Check as you type", [](const E& e) { return e.checkAsYouType(); },
            [](E& e, bool v) { e.setCheckAsYouType(v); }),
        P::number(
            "key", "Shortcut Key", T::Choice, 0, 1,
            [](const E& e) { return int64_t(e.key() == TKEdit::kKeyTab ? 1 : 0); },
            [](E& e, int64_t v) { e.setKey(v == 1 ? TKEdit::kKeyTab : TKEdit::kKeyEnter); },
            {"Enter", "Tab"}),
        P::text(
            "fontName", "Font", T::Text, [](const E& e) { return e.font().name; },
            [](E& e, const std::string& v) {
                // setFont() takes a whole font, so one field is changed in a copy; building a new
                // font here would reset size, colour and charset.
                TKEditFont f = e.font();
                f.name = v;
                e.setFont(f);
            }),
        P::number(
            "fontSize", "Font size", T::Integer, 1, 200,
            [](const E& e) { return int64_t(e.font().size); },
            [](E& e, int64_t v) {
                TKEditFont f = e.font();
                f.size = int32_t(v);
                e.setFont(f);
            }),
        P::number(
            "fontColor", "Text Color", T::Colour, 0, kColourMax,
            [](const E& e) { return int64_t(e.font().color.value()); },
            [](E& e, int64_t v) {
                TKEditFont f = e.font();
                f.color = TColor(uint32_t(v));
                e.setFont(f);
            }),
    };
    return {kKindEdit, "editBox", "Edit Zone",
            [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                return std::make_unique<TKEdit>(scene);
            },
            std::move(properties)};
}

} // namespace sc
