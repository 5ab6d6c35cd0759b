// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <string>
#include <string_view>

namespace sc {

// Colours that object records keep as text: the colour's name with its "cl"
// prefix ("clYellow"), or "$" and eight hexadecimal digits of the 0x00BBGGRR
// value.
std::string storedColourText(TColor colour);

// The colour of a stored colour text; false (colour untouched) for any other
// text.
bool readStoredColourText(std::string_view text, TColor& colour);

} // namespace sc
