// SPDX-License-Identifier: GPL-3.0-or-later
// The edit box record of scene files and undo snapshots. The answers are
// kept in the code page of the answer font's charset.
#include "objects/edit_box.h"

#include "common/typed_stream.h"
#include "flash/font_code_page.h"
#include "objects/kind_record.h"
#include "objects/stored_colour.h"

#include <algorithm>

namespace sc {

namespace {

// Record versions (major x 10 + minor) that changed the layout.
constexpr int kVersionCharset = 40;
// Older records hold two click actions at the front and two note numbers at the end in place of
// the event records.
constexpr int kVersionEvents = 41;
// Older records lack both fields; the load then uses unchecked typing and Enter.
constexpr int kVersionCheckAndKey = 50;

// The charset must be the one the answers were written with. It stands after the answers in the
// record, so the load keeps the raw bytes until it has read the font.
std::string answerFromRecord(const std::string& bytes, uint8_t charset) {
    return utf16ToUtf8(ansiToWide(bytes, codePageOfCharset(charset)));
}

std::string answerToRecord(const std::string& utf8, uint8_t charset, bool& lossy) {
    return wideToAnsi(utf8ToUtf16(utf8), codePageOfCharset(charset), &lossy);
}

} // namespace

// The record is written to its end even after a failed string, so the layout stays complete; the
// failure shows in the result alone.
bool TKEdit::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    // The count is a 16-bit word. With 70000 answers it is 65535, and the loop stops at the same
    // bound, so count and strings agree.
    stream.writeWord(uint16_t(std::min<size_t>(m_answers.size(), 0xFFFF)));
    for (size_t i = 0; i < m_answers.size() && i < 0xFFFF; ++i) {
        bool lossy = false;
        // The write stands first in the condition so that it still runs when an earlier one
        // failed; lossy is tested after the conversion has set it.
        whole = stream.writeRawString(answerToRecord(m_answers[i], m_font.charset, lossy)) &&
                !lossy && whole;
    }
    whole = stream.writeString(m_font.name) && whole;
    stream.writeWord(uint16_t(m_font.size));
    stream.writeInteger(int32_t(m_font.color.value()));
    stream.writeByte(m_font.bold ? 1 : 0);
    stream.writeByte(m_font.italic ? 1 : 0);
    stream.writeByte(m_font.charset);
    stream.writeByte(m_caseSensitive ? 1 : 0);
    stream.writeByte(m_password ? 1 : 0);
    stream.writeByte(m_checkAsYouType ? 1 : 0);
    stream.writeWord(m_key);
    whole = stream.writeString(m_style) && whole;
    stream.writeString(storedColourText(m_color));
    for (int e = 1; e <= kEventCount; ++e)
        whole = saveEventToStream(e, stream, snapshot) && whole;
    return whole;
}

bool TKEdit::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    // The body returns false to stop, and the reason is picked after the run. The reads must
    // mirror the order of saveToStream().
    TKKindRecordReader reader(stream, "edit box");
    const bool ok = reader.run([&](TKKindRecordReader& r) {
        TKStream& s = r.stream();
        if (!r.since(kVersionEvents)) {
            TKClickAction actions[2];
            for (TKClickAction& action : actions)
                if (!action.loadFromStream(s))
                    return false;
            event(kEventSuccess).action = actions[0];
            event(kEventFailure).action = actions[1];
        }

        const uint16_t count = s.readWord();
        std::vector<std::string> stored;
        // The intact test ends the loop early when a damaged count promises more answers than the
        // stream holds.
        for (uint16_t i = 0; i < count && r.intact(); ++i)
            stored.push_back(s.readRawString());
        // A fresh font supplies charset 1 for records older than version 40.
        TKEditFont font;
        font.name = s.readString();
        font.size = s.readWord();
        font.color = TColor(s.readCardinal());
        // Only bold and italic survive a load.
        font.bold = s.readByte() == 1;
        font.italic = s.readByte() == 1;
        if (r.since(kVersionCharset))
            font.charset = s.readByte();
        const bool caseSensitive = s.readByte() != 0;
        const bool password = s.readByte() != 0;
        bool check = false;
        uint16_t key = kKeyEnter;
        if (r.since(kVersionCheckAndKey)) {
            check = s.readByte() != 0;
            key = s.readWord();
        }
        const std::string style = s.readString();
        const std::string colour = s.readString();
        // Up to here the answers, font and options sit in locals, so a record cut short leaves
        // those members as they were.
        if (!r.intact())
            return false;

        m_answers.clear();
        for (const std::string& bytes : stored)
            m_answers.push_back(answerFromRecord(bytes, font.charset));
        setCaptionCache("");
        m_font = font;
        m_caseSensitive = caseSensitive;
        m_password = password;
        m_checkAsYouType = check;
        m_key = key;
        readStoredColourText(colour, m_color);
        // setStyle() must see a name that differs from the stored one, or a box already in this
        // style would keep its old pictures. The colour is set before, since the skin file depends
        // on style and colour.
        m_style = kForceStyle;
        setStyle(style);

        if (r.since(kVersionEvents)) {
            for (int e = 1; e <= kEventCount; ++e)
                if (!loadEventFromStream(e, s, snapshot))
                    return false;
        } else {
            // The notes that showed on a pass and on an error become the
            // events' children.
            const uint16_t passNote = s.readWord();
            const uint16_t errorNote = s.readWord();
            if (!r.intact())
                return false;
            // The list counts from 0 and events from 1, so event 1 uses slot 0.
            m_eventChildRefs[kEventSuccess - 1] = {{kKindNote, passNote}};
            m_eventChildRefs[kEventFailure - 1] = {{kKindNote, errorNote}};
        }
        return true;
    });
    // The reader's own error comes first, then one already noted during the load; the general text
    // is the last resort.
    if (!ok) {
        if (!reader.error().empty())
            return loadFailed(reader.error());
        return loadError().empty() ? loadFailed("the edit box record ends early") : false;
    }
    render();
    return true;
}

} // namespace sc
