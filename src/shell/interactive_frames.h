// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace sc {

class TKBase;

// The property frame of a button, edit box or click zone, tied to the main window;
// null for other kinds.
QWidget* interactiveObjectFrame(TKBase& object, QWidget* panel);

} // namespace sc
