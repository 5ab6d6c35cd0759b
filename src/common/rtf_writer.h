// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QTextDocument;

namespace sc {

// The document as RTF, the form every object text is stored in.
//
// The output is 7-bit text: "{\rtf1\ansi\ansicpg1252\deff0\uc1", a font table
// (name and \fcharset of every font used), a colour table when colours are
// used, then one "\pard\plain" paragraph per block stating its whole look,
// each ended by "\par".
// Properties a format leaves unset are written with the document's default
// font. A character of the code page of its run's font (the \fcharset's, or
// 1252) is written as \'hh; any other as \uN with the fallback \'3f ("?").
// Background colours are written as \highlight.
std::string writeRtf(const QTextDocument& document);

// Only the document positions [from, to): a paragraph is ended by "\par"
// when its end lies inside the range.
std::string writeRtf(const QTextDocument& document, int from, int to);

} // namespace sc
