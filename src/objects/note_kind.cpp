// SPDX-License-Identifier: GPL-3.0-or-later
// The note kind as the kind registry describes it, and the note tool.
#include "model/project.h"
#include "objects/kind_properties.h"
#include "objects/note.h"

#include <memory>

namespace sc {

namespace {

// Describes the note to the kind registry as data: a kind code, an id, a title, a factory and a
// property list whose getters and setters call the TKNote accessors. Callers can thus read and
// change a note through text, int64_t and bool values alone. A separate function hooks the note
// tool, code 1, so that a note made with it starts as the normal kind.
constexpr int kNoteTool = 1;

} // namespace

TKObjectKindDescriptor noteKindDescriptor() {
    using P = TKKindProperties<TKNote>;
    using N = TKNote;
    using T = TKPropertyType;
    // Held in 64 bits so that a colour with its top bit set, such as 0xFF000000, stays positive
    // and within the range.
    constexpr int64_t kColourMax = 0xFFFFFFFFll;
    // The order of the choice names must follow the stored values: 2 shows "Error" and equals
    // kNoteError. A new kind needs both the upper bound and the names extended.
    std::vector<TKPropertyDescriptor> properties = {
        P::text(
            "text", "Text", T::RichText, [](const N& n) { return n.text(); },
            [](N& n, const std::string& v) { n.setText(v); }),
        P::number(
            "noteKind", "Kind", T::Choice, 0, 2, [](const N& n) { return int64_t(n.noteKind()); },
            [](N& n, int64_t v) { n.setNoteKind(uint8_t(v)); }, {"Normal", "Success", "Error"}),
        P::number(
            "verticalAlign", "Vertical alignment", T::Choice, 0, 2,
            [](const N& n) { return int64_t(n.verticalAlign()); },
            [](N& n, int64_t v) { n.setVerticalAlign(uint8_t(v)); }, {"Top", "Middle", "Bottom"}),
        P::text(
            "style", "Style", T::Text, [](const N& n) { return n.style(); },
            [](N& n, const std::string& v) { n.setStyle(v); }),
        P::text(
            "glyph", "Glyph", T::Text, [](const N& n) { return n.glyph(); },
            [](N& n, const std::string& v) { n.setGlyph(v); }),
        P::number(
            "color", "Color", T::Colour, 0, kColourMax,
            [](const N& n) { return int64_t(n.color().value()); },
            [](N& n, int64_t v) { n.setColor(TColor(uint32_t(v))); }),
        P::flag(
            "clickToContinue", "Click to Continue",
            [](const N& n) { return n.continueSettings().clickToContinue; },
            [](N& n, bool v) { n.setClickToContinue(v); }),
        P::text(
            "buttonCaption", "Caption", T::Text,
            [](const N& n) { return n.continueSettings().buttonCaption; },
            [](N& n, const std::string& v) { n.setButtonCaption(v); }),
        P::number(
            "buttonMode", "Mode", T::Choice, 0, 2,
            [](const N& n) { return int64_t(n.continueSettings().buttonMode); },
            [](N& n, int64_t v) { n.setButtonMode(uint8_t(v)); },
            {"Attach", "Align Top", "Align Bottom"}),
    };
    return {kKindNote, "note", "Note",
            [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                return std::make_unique<TKNote>(scene);
            },
            std::move(properties)};
}

void setNoteToolSetup() {
    // setNoteKind also brings in the default text and last used look, so this setup replaces what
    // the note held. An object of another type fails the cast and is left alone.
    setObjectToolSetup(kNoteTool, [](TKBase& object, int) {
        if (auto* note = dynamic_cast<TKNote*>(&object))
            note->setNoteKind(kNoteNormal);
        return true;
    });
}

} // namespace sc
