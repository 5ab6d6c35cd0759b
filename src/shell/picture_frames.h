// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace sc {

class TKBase;

// The property frame of an image, blur area or hotkey, tied to the main
// window; null for other kinds.
QWidget* pictureObjectFrame(TKBase& object, QWidget* panel);

} // namespace sc
