// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/hotkeys.h"

#include <QString>
#include <cstdint>
#include <vector>

class QKeyEvent;

namespace sc {

// The key and the hotkey modifiers (platform/input_state.h) of a stored
// shortcut word.
uint16_t shortcutKey(uint16_t shortcut);
int shortcutHotkeyModifiers(uint16_t shortcut);

// Registers a shortcut under id; the status as the desktop answered.
HotkeyStatus registerShortcut(Hotkeys& hotkeys, int id, uint16_t shortcut);
// Whether the shortcut could be registered now (kept by nobody afterwards).
bool shortcutIsFree(Hotkeys& hotkeys, uint16_t shortcut);

// The shortcut of a key press with its Shift, Ctrl and Alt; 0 when the key
// has no display name (only named keys can be hotkeys).
uint16_t shortcutFromKeyEvent(const QKeyEvent& event);

// " " + the display text, as the hotkey edits show it.
QString shortcutEditText(uint16_t shortcut);
QString shortcutDisplayText(uint16_t shortcut);

// The message listing hotkeys that another program holds.
QString hotkeyProblemsText(const std::vector<uint16_t>& taken);

} // namespace sc
