// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/input_state.h"

#include <QPoint>

namespace sc {

// Asks the window manager to show the desktop (hide every window); false
// without a display.
bool showDesktop();

// Asks the window manager to bring a top-level window to the front and
// give it the focus; false without a display.
bool activateDesktopWindow(NativeWindow window);

// Brings to the front the application window at a screen point (what the
// author is about to record); false when there is none.
bool activateWindowAt(QPoint point, NativeWindow ownWindow);

} // namespace sc
