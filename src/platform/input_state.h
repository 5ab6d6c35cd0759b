// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qt>
#include <cstdint>
#include <memory>

namespace sc {

// A top-level or child window of the desktop (an X11 window id); 0 is none.
using NativeWindow = uint64_t;

// Pointer, button and window state of the desktop. The implementation is
// chosen at first use: X11 when a display can be opened outside a Wayland
// session, else one that answers nothing (no button down, no window under
// the cursor).
class InputState {
public:
    virtual ~InputState() = default;
    // True while the left or the right mouse button is down.
    virtual bool isMouseButtonDown() = 0;
    // True when the window under the pointer is window or one of its children.
    virtual bool isCursorOverWindow(NativeWindow window) = 0;
    // Restores and activates window even when another application has the
    // focus; answers whether it is the active window afterwards.
    virtual bool forceForegroundWindow(NativeWindow window) = 0;
};

std::unique_ptr<InputState> makeNoneInputState();
// Nullptr when no display can be opened.
std::unique_ptr<InputState> makeX11InputState();

// The process-wide instance (thread-safe).
InputState& inputState();

inline bool isMouseButtonDown() {
    return inputState().isMouseButtonDown();
}
inline bool isCursorOverWindow(NativeWindow window) {
    return inputState().isCursorOverWindow(window);
}
inline bool forceForegroundWindow(NativeWindow window) {
    return inputState().forceForegroundWindow(window);
}

// True when the high bit of a 16-bit key state (down) is set.
constexpr bool isKeyStateDown(int16_t state) {
    return (uint16_t(state) & 0x8000) != 0;
}

// Modifier bits of a stored hot key: Alt 1, Ctrl 2, Shift 4.
constexpr int kHotKeyAlt = 1;
constexpr int kHotKeyControl = 2;
constexpr int kHotKeyShift = 4;
int shiftStateToHotKeyModifiers(Qt::KeyboardModifiers modifiers);

} // namespace sc
