// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace sc {

class TPopupForm;

// Pictures the objects' property frames share.

// The drop-down arrow of a popup button, and its grey form for a disabled one.
void setPopupArrows(TPopupForm* popup);
// The "Text" button that starts text editing.
QImage textButtonGlyph();
// The position popup's button.
QImage positionButtonGlyph();

} // namespace sc
