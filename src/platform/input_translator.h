// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/input_hook.h"
#include "platform/pointer_tracker.h"

#include <functional>
#include <optional>

namespace sc {

// One event of an input device, as the device layer reports it.
struct DeviceInput {
    enum Kind { Motion, MotionAbsolute, Button, Wheel, Key };
    Kind kind = Motion;
    double dx = 0, dy = 0; // Motion: pixels after acceleration
    double fx = 0, fy = 0; // MotionAbsolute: 0 to 1 of the device's range
    uint32_t code = 0;     // Button: BTN_*; Key: KEY_*
    bool pressed = false;  // Button, Key
    int64_t timeUs = 0;    // monotonic clock
};

// Turns device events into the hook's events, with the rules of every hook:
// the pointer's place (from the desktop's pointer data when it has some,
// else followed by the tracker), double clicks, and keys only when asked
// for (modifier keys are followed even then only).
class InputTranslator {
public:
    // desktopPointer: where the desktop says the pointer is, if it says.
    InputTranslator(PointerTracker& tracker, bool withKeys,
                    std::function<bool(QPoint&)> desktopPointer = nullptr);

    std::optional<InputEvent> translate(const DeviceInput& input);

private:
    QPoint place();

    PointerTracker& m_tracker;
    bool m_withKeys;
    std::function<bool(QPoint&)> m_desktopPointer;
    DoubleClickTracker m_doubleClicks;
    bool m_shift[2] = {false, false};
    bool m_control[2] = {false, false};
    bool m_alt[2] = {false, false};
};

} // namespace sc
