// SPDX-License-Identifier: GPL-3.0-or-later
// The button record of scene files and undo snapshots.
#include "objects/button.h"

#include "common/typed_stream.h"
#include "objects/stored_colour.h"

namespace sc {

namespace {

// Record versions (major x 10 + minor) that changed the layout.
constexpr int kVersionLastOldAction = 40;
// Equal to the constant above on purpose of the layout: a version 40 record holds both the old
// action and the alignment byte.
constexpr int kVersionVerticalAlign = 40;
// Versions 41 to 49 carry neither the old action nor event blocks.
constexpr int kVersionEvents = 50;

} // namespace

// The order of writes is the layout that loadFromStream reads. Each call stands to the left of "&&
// whole", so an earlier failure doesn't skip a later field.
bool TKButton::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    whole = stream.writeRawString(m_text) && whole;
    stream.writeByte(m_vertAlign);
    stream.writeString(m_style);
    stream.writeString(m_glyph);
    stream.writeString(storedColourText(m_color));
    whole = saveEventToStream(kEventSuccess, stream, snapshot) && whole;
    whole = saveEventToStream(kEventRollOver, stream, snapshot) && whole;
    return whole;
}

bool TKButton::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    auto truncated = [&] { return loadFailed("the button record ends early"); };
    const int version = stream.getVersion();

    // The old single action comes before the caption in the stream and becomes the action of the
    // press event.
    if (version <= kVersionLastOldAction) {
        TKClickAction action;
        if (!action.loadFromStream(stream))
            return truncated();
        event(kEventSuccess).action = action;
    }
    std::string text = stream.readRawString();
    uint8_t align = 1;
    if (version >= kVersionVerticalAlign)
        align = stream.readByte();
    std::string style = stream.readString();
    std::string glyph = stream.readString();
    const std::string colour = stream.readString();
    // The fields are read into locals and checked once, so a record that ends within them leaves
    // the caption, style and glyph as they were.
    if (stream.failed())
        return truncated();
    m_text = std::move(text);
    setCaptionCache("");
    // An alignment outside 0..2 falls back to 1, the value a new button has.
    m_vertAlign = align <= 2 ? align : 1;
    // The placeholder makes the style load its pictures again.
    m_style = "-force-";
    m_glyph.clear();
    // Read before the setters run, because the skin file names and the choice of a dark glyph
    // depend on the colour.
    readStoredColourText(colour, m_color);
    // A glyph name triggers a load under the placeholder style; setStyle then repeats it with the
    // record's own style.
    setGlyph(glyph);
    setStyle(style);

    if (version >= kVersionEvents) {
        if (!loadEventFromStream(kEventSuccess, stream, snapshot) ||
            !loadEventFromStream(kEventRollOver, stream, snapshot))
            return false;
    }
    render();
    return true;
}

} // namespace sc
