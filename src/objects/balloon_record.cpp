// SPDX-License-Identifier: GPL-3.0-or-later
// The balloon record of scene files and undo snapshots.
#include "objects/balloon.h"

#include "common/typed_stream.h"
#include "objects/continue_record.h"
#include "objects/kind_record.h"
#include "objects/stored_colour.h"

namespace sc {

namespace {

// Record versions (major x 10 + minor) that added fields.
constexpr int kVersionVerticalAlign = 40;
// Records below this version hold no border, body colour or button fields; the loader then leaves
// those members as they are.
constexpr int kVersionCustomSkin = 70;
constexpr int kVersionBand = 80;

} // namespace

// ---- Record -----------------------------------------------------------------------------------

bool TKBalloon::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    // The write stands before "&& whole", so it happens even after the base failed. The other way
    // round, the short circuit would drop the text and shift the fields that follow.
    whole = stream.writeRawString(m_text) && whole;
    // From here on the order and the width of the fields have to match readOwnFields, which reads
    // them by position.
    stream.writeWord(m_tailAngle);
    stream.writeByte(m_vertAlign);
    stream.writeString(m_style);
    stream.writeString(storedColourText(m_color));
    stream.writeString(m_shape);
    stream.writeString(storedColourText(m_bodyColor));
    stream.writeString(storedColourText(m_borderColor));
    stream.writeInteger(m_borderWidth);
    stream.writeBoolean(m_rounded);
    stream.writeBoolean(m_bevel);
    stream.writeBoolean(m_shadow);
    writeContinueButtonFields(stream, m_button);
    writeContinueBandFields(stream, m_button);

    // Snapshot speech comes last, the same place where readOwnFields looks for it.
    if (snapshot)
        writeSnapshotSpeech(stream, *this, getSpeechFileName());
    return whole;
}

bool TKBalloon::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    TKKindRecordReader reader(stream, "balloon");
    // The reader drives readOwnFields; a false result from it ends up as this object's load error.
    if (!reader.run([&](TKKindRecordReader& r) { return readOwnFields(r, snapshot); }))
        return loadFailed(reader.error());
    return true;
}

bool TKBalloon::readOwnFields(TKKindRecordReader& r, bool snapshot) {
    TKStream& stream = r.stream();
    // Fields are read into locals and stored once intact() confirms the group. A record that
    // breaks off leaves the current group's members untouched, though earlier groups have been
    // applied by then.
    std::string text = stream.readRawString();
    const uint16_t angle = stream.readWord();
    if (!r.intact())
        return false;
    m_text = std::move(text);
    setCaptionCache("");
    m_tailAngle = angle;

    if (r.since(kVersionVerticalAlign)) {
        const uint8_t align = stream.readByte();
        if (!r.intact())
            return false;
        // The valid alignments are 0 to 2; any other stored byte, such as 7, becomes 1.
        m_vertAlign = align <= 2 ? align : 1;
    }

    std::string style = stream.readString();
    const std::string colour = stream.readString();
    std::string shape = stream.readString();
    if (!r.intact())
        return false;
    m_style = std::move(style);
    readStoredColourText(colour, m_color);
    m_shape = std::move(shape);

    if (r.since(kVersionCustomSkin)) {
        const std::string body = stream.readString();
        const std::string border = stream.readString();
        const int32_t width = stream.readInteger();
        const bool rounded = stream.readBoolean();
        const bool bevel = stream.readBoolean();
        const bool shadow = stream.readBoolean();
        // The button fields are read into a copy, so a failed read does not leave m_button half
        // changed.
        TKContinueSettings button = m_button;
        readContinueButtonFields(stream, button);
        if (!r.intact())
            return false;
        readStoredColourText(body, m_bodyColor);
        readStoredColourText(border, m_borderColor);
        m_borderWidth = width;
        m_rounded = rounded;
        m_bevel = bevel;
        m_shadow = shadow;
        m_button = button;
    }

    if (r.since(kVersionBand)) {
        // This copy starts from the button fields stored just above, so the band values are added
        // to them.
        TKContinueSettings button = m_button;
        readContinueBandFields(stream, button);
        if (!r.intact())
            return false;
        m_button = button;
    } else {
        // Records before the band get their band fields set here, and their speech is converted
        // from the old form.
        setContinueBandFieldsOfOldRecords(m_button);
        convertOldSpeech();
    }

    if (snapshot && !readSnapshotSpeech(r, *this, getSpeechFileName()))
        return false;

    m_speechFrames = 0;
    // The cache is keyed by angle alone, so it must be emptied before loadSkin; otherwise a skin
    // in the previous colours could be found. loadSkin comes last because it uses the loaded
    // style, colours and angle and ends by rendering.
    m_skinCache.clear();
    loadSkin();
    return true;
}

} // namespace sc
