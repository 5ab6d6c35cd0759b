// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace sc {

// Codes of the global input events the recorders receive.
enum class InputEventKind : uint8_t {
    LeftDown = 0,
    LeftUp = 1,
    // A second left press soon after and close to the first; it comes in
    // place of that press's LeftDown.
    LeftDoubleClick = 2,
    RightDown = 3,
    RightUp = 4,
    Move = 6,
    // A key went down (only when keys were asked for); auto-repeats included.
    KeyDown = 8,
    // The wheel was turned.
    Wheel = 9,
    MiddleUp = 10,
};

// Modifier keys held at the moment of an event (the event's own key
// included).
inline constexpr uint8_t kInputShift = 1;
inline constexpr uint8_t kInputControl = 2;
inline constexpr uint8_t kInputAlt = 4;

struct InputEvent {
    InputEventKind kind = InputEventKind::Move;
    // Pointer position in screen coordinates.
    int32_t x = 0;
    int32_t y = 0;
    // Virtual-key code of a KeyDown event (platform/virtual_keys.h); 0 for a
    // key that has none and for other events.
    uint16_t key = 0;
    uint8_t modifiers = 0;
    // When the event happened, on the monotonic clock (monotonic_clock.h).
    int64_t timeMs = 0;
};

enum class InputHookStatus {
    Installed,
    // The desktop cannot report global input (no display, or an X server
    // without the RECORD extension).
    Unavailable,
    // Reporting could not be started.
    Failed,
};

// Global mouse and keyboard events of the whole desktop, delivered to this
// process only. Install starts a listener thread that calls the callback for
// every event, in order, on that thread: the callback must be quick and
// thread-safe. Remove (and the destructor) stops it; once remove returns the
// callback is not called any more. Install and remove belong to one thread,
// never to the callback.
class InputHook {
public:
    using Callback = std::function<void(const InputEvent&)>;

    virtual ~InputHook() = default;
    // With withKeys false no keyboard event is listened to at all.
    virtual InputHookStatus install(bool withKeys, Callback callback) = 0;
    virtual void remove() = 0;
    virtual bool isInstalled() const = 0;
};

// The hook for the running desktop: in a Wayland session the input devices
// read through libinput, else XRecord when the X server offers it, else one
// whose install answers Unavailable.
std::unique_ptr<InputHook> makeInputHook();
std::unique_ptr<InputHook> makeNoneInputHook();
// Nullptr without a display or without the RECORD extension.
std::unique_ptr<InputHook> makeXRecordInputHook();
// The readable input devices of the machine; install answers Unavailable
// when no pointing device can be read.
std::unique_ptr<InputHook> makeLibinputInputHook();

// Tells a second left press that makes a double click from a plain press:
// within kDoubleClickMs of the previous press and at most kDoubleClickSlop
// pixels from it on each axis. The press after a double click starts afresh.
class DoubleClickTracker {
public:
    static constexpr int64_t kDoubleClickMs = 500;
    static constexpr int kDoubleClickSlop = 2;

    // Answers whether this left press completes a double click.
    bool press(int32_t x, int32_t y, int64_t timeMs);

private:
    bool m_armed = false;
    int32_t m_x = 0, m_y = 0;
    int64_t m_timeMs = 0;
};

} // namespace sc
