// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

class QWidget;

namespace sc {

// The one look of the program's dialogs: a coloured band at the top and, in
// the newer look, a thin border all round.
struct DialogLook {
    // Colour of the border, and of the band in the newer look. There is no
    // desktop accent colour to follow, so it keeps its standard value.
    TColor frameColor{0x4F4F4F};
    // Colour of the band in the older look.
    TColor bandColor{0x4F4F4F};
    int frameWidth = 2;
    // The border all round (the platform reports the newest system).
    bool newLook = true;
};

// The process-wide settings; GUI thread only.
DialogLook& dialogLook();

// Trims the caption (two spaces in front in the newer look), centres the
// form on the main window and fixes its size: a form with a layout at the
// size its layout asks for (following later changes of its content), any
// other at its current size. With a band or in the newer look the content
// moves down by the band (4 pixels in the newer look, 8 in the older) and,
// in the newer look, right by the border, and the form grows to make room:
// 2 x border wider, band + border higher.
void styleDialogForm(QWidget* form, bool addBand);

// The same for a resizable window whose content is the one control `client`:
// the form's own colour shows as band and border round the client, which
// follows later resizing.
void styleSizeableForm(QWidget* form, QWidget* client, bool addBand);

} // namespace sc
