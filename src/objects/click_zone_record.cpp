// SPDX-License-Identifier: GPL-3.0-or-later
// The click zone record of scene files and undo snapshots.
#include "objects/click_zone.h"

#include "common/typed_stream.h"

namespace sc {

namespace {

// Record versions (major x 10 + minor) that added fields.
constexpr int kVersionHandCursor = 40;
// From here on a record has colours, line size, opacity and event blocks instead of the two old
// actions and note numbers.
constexpr int kVersionColoursAndEvents = 41;
constexpr int kVersionClickKind = 51;

} // namespace

// Writes in the order loadFromStream reads. The colours go out as signed integers and come back
// through readCardinal with the same bits; the line size fits a byte because it is kept within
// 0..10.
bool TKClickZone::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeByte(m_handCursor ? 1 : 0);
    stream.writeInteger(int32_t(m_borderColor));
    stream.writeByte(uint8_t(m_lineSize));
    stream.writeInteger(int32_t(m_fillColor));
    stream.writeInteger(m_opacity);
    stream.writeByte(m_clickKind);
    for (int e = 1; e <= kEventCount; ++e)
        whole = saveEventToStream(e, stream, snapshot) && whole;
    return whole;
}

bool TKClickZone::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    auto truncated = [&] { return loadFailed("the click zone record ends early"); };
    const int version = stream.getVersion();

    if (version >= kVersionHandCursor) {
        const uint8_t hand = stream.readByte();
        if (stream.failed())
            return truncated();
        m_handCursor = hand != 0;
    } else {
        // Set explicitly, so that loading into a zone already in use doesn't keep its earlier
        // value.
        m_handCursor = true;
    }

    if (version >= kVersionColoursAndEvents) {
        const uint32_t border = stream.readCardinal();
        const uint8_t line = stream.readByte();
        const uint32_t fill = stream.readCardinal();
        const int32_t opacity = stream.readInteger();
        // One check covers the four reads, and none of these fields changes when the record ends
        // among them.
        if (stream.failed())
            return truncated();
        m_borderColor = border;
        m_lineSize = line <= 10 ? line : 10;
        m_fillColor = fill;
        // Always rebuilt: the old value is invalidated first.
        m_opacity = -1;
        // The clamp to 0..255 can't yield -1, so this call does render, with the colours and line
        // size assigned above.
        setOpacity(opacity);
    } else {
        // Success and failure actions, then the numbers of the notes that
        // showed on success and failure: they become the events' children.
        TKClickAction actions[2];
        for (TKClickAction& action : actions)
            if (!action.loadFromStream(stream))
                return truncated();
        const uint16_t successNote = stream.readWord();
        const uint16_t failureNote = stream.readWord();
        if (stream.failed())
            return truncated();
        // Assigned only after both actions and both numbers have been read.
        event(kEventSuccess).action = actions[0];
        event(kEventFailure).action = actions[1];
        // Events count from 1 and this array from 0, hence the minus one.
        m_eventChildRefs[kEventSuccess - 1] = {{kKindNote, successNote}};
        m_eventChildRefs[kEventFailure - 1] = {{kKindNote, failureNote}};
        // Zones of these records get no border and a fully transparent fill in the movie.
        m_lineSize = 0;
        m_opacity = -1;
        setOpacity(0);
    }

    if (version >= kVersionClickKind) {
        const uint8_t kind = stream.readByte();
        if (stream.failed())
            return truncated();
        // The setter turns an unknown kind into a plain click.
        setClickKind(kind);
    } else {
        m_clickKind = kClick;
    }

    // The blocks need the same version as the colours but are read last, because saveToStream
    // writes them after the click kind.
    if (version >= kVersionColoursAndEvents)
        for (int e = 1; e <= kEventCount; ++e)
            if (!loadEventFromStream(e, stream, snapshot))
                return false;
    render();
    return true;
}

} // namespace sc
