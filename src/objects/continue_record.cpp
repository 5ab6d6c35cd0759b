// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/continue_record.h"

#include "common/typed_stream.h"

namespace sc {

// Stores click-to-continue settings in a stream and reads them back, in a button block and a band
// block. The calls pass no field names, so each reader must ask for the same fields in the same
// order as its writer; change them in pairs. Colours are cast to signed for writing and read as
// unsigned, which keeps all 32 bits. The last function stands in for the band block where a record
// has none.
void writeContinueButtonFields(TKStream& stream, const TKContinueSettings& s) {
    stream.writeBoolean(s.clickToContinue);
    stream.writeInteger(int32_t(s.buttonBorderColor));
    stream.writeInteger(int32_t(s.buttonFillColor));
    stream.writeInteger(int32_t(s.buttonTextColor));
    stream.writeString(s.buttonCaption);
}

void writeContinueBandFields(TKStream& stream, const TKContinueSettings& s) {
    stream.writeBoolean(s.buttonUsesText);
    stream.writeByte(s.buttonMode);
    stream.writeInteger(int32_t(s.bandColor));
    stream.writeByte(s.bandAlpha);
    stream.writeInteger(int32_t(s.bandRolloverColor));
    stream.writeByte(s.bandRolloverAlpha);
    stream.writeString(s.buttonFontName);
    stream.writeInteger(s.buttonFontSize);
    // Just these two bits of the style are kept: a style of 7 comes back as 3.
    stream.writeBoolean((s.buttonFontStyle & kContinueFontBold) != 0);
    stream.writeBoolean((s.buttonFontStyle & kContinueFontItalic) != 0);
}

void readContinueButtonFields(TKStream& stream, TKContinueSettings& s) {
    s.clickToContinue = stream.readBoolean();
    s.buttonBorderColor = stream.readCardinal();
    s.buttonFillColor = stream.readCardinal();
    s.buttonTextColor = stream.readCardinal();
    s.buttonCaption = stream.readString();
}

void readContinueBandFields(TKStream& stream, TKContinueSettings& s) {
    s.buttonUsesText = stream.readBoolean();
    s.buttonMode = stream.readByte();
    s.bandColor = stream.readCardinal();
    s.bandAlpha = stream.readByte();
    s.bandRolloverColor = stream.readCardinal();
    s.bandRolloverAlpha = stream.readByte();
    s.buttonFontName = stream.readString();
    s.buttonFontSize = stream.readInteger();
    // Read in separate statements because the operands of | have no fixed order, and the italic
    // flag could otherwise be read first.
    const bool bold = stream.readBoolean();
    const bool italic = stream.readBoolean();
    s.buttonFontStyle =
        uint8_t((bold ? kContinueFontBold : 0) | (italic ? kContinueFontItalic : 0));
}

// Leaves the button block and the band opacities alone, so it can follow readContinueButtonFields.
void setContinueBandFieldsOfOldRecords(TKContinueSettings& s) {
    s.buttonUsesText = false;
    s.buttonMode = kContinueAttach;
    s.buttonFontName = "Tahoma";
    s.buttonFontSize = 8;
    s.buttonFontStyle = 0;
}

} // namespace sc
