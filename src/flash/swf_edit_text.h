// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"
#include "flash/swf_tag.h"
#include "flash/swf_types.h"

#include <cstdint>
#include <string>

namespace sc {

class FObjCollection;
class FSWFStream;

// DefineEditText (37): a text field, optionally drawn with an embedded font
// (UseOutlines) and bound to a variable of the movie.
class FDTDefineEditText : public FDT {
public:
    // What the field shows and how; each Has... flag decides whether the
    // values it guards are written.
    struct Fields {
        bool hasFont = false;
        bool hasMaxLength = false;
        bool hasTextColor = false;
        bool readOnly = false;
        bool password = false;
        bool multiline = false;
        bool wordWrap = false;
        bool hasText = false;
        bool useOutlines = false;
        bool border = false;
        bool noSelect = false;
        bool hasLayout = false;
        uint16_t fontId = 0;
        Twips fontHeight;
        FColor textColor;
        uint16_t maxLength = 0;
        uint8_t align = 0; // 0 left, 1 right, 2 centre, 3 justify
        Twips leftMargin;
        Twips rightMargin;
        Twips indent;
        Twips leading;
        std::string variableName; // UTF-8
        std::string initialText;  // UTF-8
    };

    // Takes a new character ID from the movie.
    FDTDefineEditText(FObjCollection& movie, FRect bounds, Fields fields);

    uint16_t getCharacterId() const { return characterId(); }
    const FRect& bounds() const { return m_bounds; }
    const Fields& fields() const { return m_fields; }

    void writeToStream(FSWFStream& stream) override;

private:
    FRect m_bounds;
    Fields m_fields;
};

} // namespace sc
