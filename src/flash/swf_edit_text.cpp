// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_edit_text.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_tag_code.h"

namespace sc {

// Writes the definition of a text field: ID, bounds, two flag bytes, then the optional values in
// the order the format fixes. The constructor switches the text colour to its form with alpha,
// which this tag stores. writeToStream() takes both the flag bits and the choice of values from
// the same Fields booleans, so the two agree.
FDTDefineEditText::FDTDefineEditText(FObjCollection& movie, FRect bounds, Fields fields)
    : FDT(movie), m_bounds(bounds), m_fields(std::move(fields)) {
    m_fields.textColor.setAlphaMode(true);
}

void FDTDefineEditText::writeToStream(FSWFStream& stream) {
    const Fields& f = m_fields;
    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    m_bounds.writeToStream(body);
    body.writeByte(uint32_t((f.hasText ? 0x80 : 0) | (f.wordWrap ? 0x40 : 0) |
                            (f.multiline ? 0x20 : 0) | (f.password ? 0x10 : 0) |
                            (f.readOnly ? 0x08 : 0) | (f.hasTextColor ? 0x04 : 0) |
                            (f.hasMaxLength ? 0x02 : 0) | (f.hasFont ? 0x01 : 0)));
    // HasFontClass, AutoSize, WasStatic and HTML stay 0.
    body.writeByte(uint32_t((f.hasLayout ? 0x20 : 0) | (f.noSelect ? 0x10 : 0) |
                            (f.border ? 0x08 : 0) | (f.useOutlines ? 0x01 : 0)));
    if (f.hasFont) {
        body.writeWord(f.fontId);
        body.writeU16Checked(f.fontHeight.get(), "DefineEditText.FontHeight");
    }
    if (f.hasTextColor)
        f.textColor.writeToStream(body);
    if (f.hasMaxLength)
        body.writeWord(f.maxLength);
    if (f.hasLayout) {
        body.writeByte(f.align);
        body.writeU16Checked(f.leftMargin.get(), "DefineEditText.LeftMargin");
        body.writeU16Checked(f.rightMargin.get(), "DefineEditText.RightMargin");
        body.writeU16Checked(f.indent.get(), "DefineEditText.Indent");
        // Leading may be negative, so it gets a signed range check of its own.
        int32_t leading = f.leading.get();
        if (leading < -32768 || leading > 32767)
            body.fail("DefineEditText.Leading " + std::to_string(leading) +
                      " does not fit 16 bits");
        // The low 16 bits keep the two's complement value: -40 is written as 0xFFD8.
        body.writeWord(uint32_t(leading));
    }
    // No flag guards the variable name, so an empty one still writes its terminator.
    FString(f.variableName).writeToStream(body, true);
    if (f.hasText)
        FString(f.initialText).writeToStream(body, true);
    stream.writeTag(SwfTag::DefineEditText, body);
}

} // namespace sc
