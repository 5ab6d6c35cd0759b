// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace sc {

enum class HotkeyStatus {
    Registered,
    // Another program holds the same key and modifiers.
    InUse,
    // The key has no key on this keyboard, or the modifiers are unknown.
    Invalid,
    // The desktop offers no system-wide hotkeys (no display).
    Unavailable,
};

// System-wide hotkeys: a key (a virtual-key code, platform/virtual_keys.h)
// with modifiers (kHotKeyAlt, kHotKeyControl, kHotKeyShift of
// platform/input_state.h) that reaches this program whichever window has the
// focus. A hotkey fires whatever the state of Caps Lock and Num Lock. Holding
// the keys down fires once, not again on auto-repeat.
class Hotkeys {
public:
    // Called with the hotkey's id on the hotkeys' own thread: hand the work
    // to the thread that owns it.
    using Callback = std::function<void(int id)>;

    virtual ~Hotkeys() = default;
    virtual void setCallback(Callback callback) = 0;
    // Registers key + modifiers under id, replacing what id held before.
    virtual HotkeyStatus registerHotkey(int id, uint16_t key, int modifiers) = 0;
    virtual void unregisterHotkey(int id) = 0;
    virtual void unregisterAll() = 0;
    // Whether key + modifiers could be registered now, without keeping it.
    // A combination this object already holds answers Registered.
    virtual HotkeyStatus probe(uint16_t key, int modifiers) = 0;
};

// In a Wayland session the desktop portal's global shortcuts where it offers
// them, else X11 when a display can be opened; otherwise one that answers
// Unavailable.
std::unique_ptr<Hotkeys> makeHotkeys();
std::unique_ptr<Hotkeys> makeNoneHotkeys();
// Nullptr when no display can be opened.
std::unique_ptr<Hotkeys> makeX11Hotkeys();

} // namespace sc
