// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QTextFormat>
#include <string>
#include <string_view>

class QTextDocument;

namespace sc {

// Font charset (\fcharset) of a run, kept on its QTextCharFormat so that a
// text written back names the same charset. Absent: the default charset.
inline constexpr int kRtfCharsetProperty = QTextFormat::UserProperty + 0x5243;

// Deepest group nesting read; deeper input is cut off there.
inline constexpr int kMaxRtfGroupDepth = 128;

// True when the bytes begin with "{\rtf", the mark of an RTF text.
bool looksLikeRtf(std::string_view bytes);

// Replaces the document's content with the RTF text (stored 8-bit bytes).
//
// Read: the font table (names, \fcharset), the colour table, \deff,
// \ansicpg, fonts, sizes, bold, italic, underline, strike-out, fore and
// background colours, paragraphs and their alignment, \tab, \line, \'hh in
// the code page of the run's font, \uN with \ucN fallbacks. Other
// destinations (\*, pictures, embedded objects, style sheets, document
// information) are skipped and never instantiated. Properties the text does
// not give (a font without table entry, a missing \fs, the automatic colour)
// stay unset on the formats, so the document's defaults apply.
//
// A final \par with nothing after it closes the last paragraph rather than
// opening an empty one, so that a written text reads back unchanged.
//
// Malformed input never fails hard: reading stops at the first fault
// (nesting deeper than kMaxRtfGroupDepth, a \bin longer than the bytes left,
// a missing "{\rtf" head) and keeps what was read. Returns the reason
// (Malformed) when reading stopped early. Closing braces missing at the end
// and bytes after the outermost group are not faults.
Status readRtf(std::string_view rtf, QTextDocument& document);

} // namespace sc
