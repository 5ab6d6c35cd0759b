// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input_state.h"

#include "platform/desktop_session.h"

namespace sc {

namespace {

// Answers false to everything, so callers need no null check where the desktop state cannot be
// read.
class NoneInputState final : public InputState {
public:
    bool isMouseButtonDown() override { return false; }
    bool isCursorOverWindow(NativeWindow) override { return false; }
    bool forceForegroundWindow(NativeWindow) override { return false; }
};

} // namespace

std::unique_ptr<InputState> makeNoneInputState() {
    return std::make_unique<NoneInputState>();
}

InputState& inputState() {
    // Chosen once, on first use, and kept for the life of the process; C++ makes the
    // initialisation of a local static thread-safe.
    static const std::unique_ptr<InputState> instance = []() -> std::unique_ptr<InputState> {
        if (isWaylandSession())
            return makeNoneInputState();
        std::unique_ptr<InputState> x11 = makeX11InputState();
        return x11 ? std::move(x11) : makeNoneInputState();
    }();
    return *instance;
}

// The bits add up, so Ctrl+Shift gives 2 + 4 = 6. Other modifiers, such as Meta, are dropped.
int shiftStateToHotKeyModifiers(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= kHotKeyShift;
    if (modifiers & Qt::ControlModifier)
        bits |= kHotKeyControl;
    if (modifiers & Qt::AltModifier)
        bits |= kHotKeyAlt;
    return bits;
}

} // namespace sc
