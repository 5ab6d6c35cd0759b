// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>

namespace sc {

// Where the pointer is on the desktop, in screen coordinates. False when it
// cannot be read (no display); the point is then untouched. Thread-safe.
bool pointerPosition(QPoint& point);

} // namespace sc
