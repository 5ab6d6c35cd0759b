// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace sc {

// Author text inside the parameter labels of a published movie.
//
// Labels are made of blocks "tag|" ... "$sc$" whose fields are separated by
// "$p$" (some by ","), so a caption, URL or script holding one of those
// sequences would shift every later field. encodeLabelText() leaves a text
// that cannot disturb the grammar byte for byte as it is. Any other text is
// written as kLabelTextEscapeMark followed by the text with '%', '$', '|'
// and ',' replaced by "%25", "%24", "%7C" and "%2C"; the movie's code
// decodes it the same way as decodeLabelText().
//
// A text needs the escape when it holds "$sc$", "$p$", "|" or ",", when it
// ends with "$p" or "$sc" (the field separator after it would complete a
// separator inside the text), or when it starts with the mark itself.
inline constexpr std::string_view kLabelTextEscapeMark = "$e$";

// Whether encodeLabelText() changes the text.
bool labelTextNeedsEscape(std::string_view text);

// The label form of a UTF-8 text (the bytes are not otherwise converted).
std::string encodeLabelText(std::string_view text);

// The text back from its label form. A text without the mark is returned as
// it is; inside an escaped text only the four escapes are decoded, any
// other '%' stays.
std::string decodeLabelText(std::string_view label);

} // namespace sc
