// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>
#include <QImage>

namespace sc {

// The small pictures of the program's controls, drawn by code on first use.
enum class ControlGlyph {
    DropDownArrow, // 9 x 5
    StyleFill,     // 12 x 12
    StylePen,
    StyleText,
    CheckOn, // 13 x 13
    CheckOff,
    RadioOn,
    RadioOff,
    TaskRunning, // 16 x 16
    TaskDone,
    TaskFailed,
    PinOut,
    PinIn,
    MessageInformation, // 40 x 40
    MessageQuestion,
    MessageError,
    MessageWarning,
    Information,   // 30 x 30
    GaugeHandle,   // 9 x 8
    TrackBarThumb, // 11 x 18
};

// The picture, premultiplied-free ARGB32; the same object on every call.
const QImage& controlGlyph(ControlGlyph glyph);

// The eyedropper cursor of the colour picker.
QCursor pickerCursor();

// The colour drop-down's palette: 21 columns by 12 rows of 12-pixel cells,
// 253 x 145 pixels. Column 0 is black, column 1 a grey ramp, column 2 the
// basic colours and columns 3..20 the 216 colours of the 6 x 6 x 6 cube.
QImage colourPalette();

} // namespace sc
