// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/stored_colour.h"

namespace sc {

// Writes a colour as "$" text or as a name with "cl" in front, and reads both back, taking the
// prefix in either letter case.
std::string storedColourText(TColor colour) {
    std::string text = colorToText(colour);
    return text.starts_with('$') ? text : "cl" + text;
}

bool readStoredColourText(std::string_view text, TColor& colour) {
    // A bare "cl" without a name is refused.
    if (text.size() > 2 && (text[0] == 'c' || text[0] == 'C') && (text[1] == 'l' || text[1] == 'L'))
        text.remove_prefix(2);
    else if (!text.starts_with('$'))
        return false;
    return textToColor(text, colour);
}

} // namespace sc
