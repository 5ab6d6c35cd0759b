// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>

namespace sc {

// Where the pointer is on the desktop, in screen coordinates. False when it
// cannot be read (no display); the point is then untouched. Thread-safe. In
// a Wayland session it comes from the screen share's pointer data, else from
// the input devices while the input hook follows them.
bool pointerPosition(QPoint& point);
bool x11PointerPosition(QPoint& point);

} // namespace sc
