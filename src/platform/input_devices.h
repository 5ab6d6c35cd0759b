// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace sc {

// An input device of the machine as the device manager describes it.
struct InputDevice {
    std::string node; // /dev/input/eventN
    std::string name;
    bool pointer = false;  // mouse, touchpad, tablet, touch screen, pointing stick
    bool keyboard = false; // a keyboard with letter keys
    bool readable = false; // this process may read its events
};

// The event devices of the machine (nothing without the device manager's
// database).
std::vector<InputDevice> inputDevices();

// What a take can hear of the input devices directly.
struct InputDeviceAccess {
    int pointers = 0;
    int readablePointers = 0;
    int keyboards = 0;
    int readableKeyboards = 0;

    bool clicks() const { return readablePointers > 0; }
    bool keys() const { return readableKeyboards > 0; }
};
InputDeviceAccess inputDeviceAccess(const std::vector<InputDevice>& devices);

} // namespace sc
