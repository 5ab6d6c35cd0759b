// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screen_cursor.h"

#include <QImage>
#include <array>

namespace sc {

// One of the program's own pointer pictures: its shape and file name.
struct DrawnPointer {
    StandardCursor shape;
    const char* name;
};

// The twenty standard pointer shapes, in the order the pickers show them.
extern const std::array<DrawnPointer, 20> kDrawnPointers;

// The program's own 32 x 32 picture of a standard pointer shape (black
// outlines on white, transparent around) with its hot spot. False for a
// value that is no shape.
bool drawPointer(StandardCursor shape, QImage& picture, int& hotX, int& hotY);

} // namespace sc
