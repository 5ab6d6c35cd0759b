// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input_devices.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cstring>

namespace sc {

namespace {

// Lists the event devices that udev marks as pointing devices or keyboards, tests whether this
// process can open each, and counts them by kind. inputDevices() walks udev's enumeration and
// copies what it needs into plain records; inputDeviceAccess() works on such a list alone. A udev
// property counts as set only when its value is the text "1".
bool property(udev_device* d, const char* name) {
    const char* v = udev_device_get_property_value(d, name);
    return v && std::strcmp(v, "1") == 0;
}

// Opening tells more than the file's mode: access lists and the seat's
// rights count too. Opening an event device alone changes nothing for other
// readers.
bool canRead(const char* node) {
    const int fd = open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

std::vector<InputDevice> inputDevices() {
    std::vector<InputDevice> devices;
    udev* u = udev_new();
    if (!u)
        return devices;
    udev_enumerate* e = udev_enumerate_new(u);
    if (e) {
        udev_enumerate_add_match_subsystem(e, "input");
        udev_enumerate_add_match_sysname(e, "event*");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
            // A device can vanish between the scan and this lookup; it is then passed over.
            if (!d)
                continue;
            const char* node = udev_device_get_devnode(d);
            if (node && property(d, "ID_INPUT")) {
                InputDevice dev;
                dev.node = node;
                // The name is an attribute of the parent input device, not of the event node. The
                // parent belongs to d and must not be released separately.
                if (udev_device* parent = udev_device_get_parent(d))
                    if (const char* name = udev_device_get_sysattr_value(parent, "name"))
                        dev.name = name;
                dev.pointer = property(d, "ID_INPUT_MOUSE") || property(d, "ID_INPUT_TOUCHPAD") ||
                              property(d, "ID_INPUT_TABLET") ||
                              property(d, "ID_INPUT_TOUCHSCREEN") ||
                              property(d, "ID_INPUT_POINTINGSTICK");
                dev.keyboard = property(d, "ID_INPUT_KEYBOARD");
                dev.readable = canRead(node);
                if (dev.pointer || dev.keyboard)
                    devices.push_back(std::move(dev));
            }
            // Comes after the copies above, because node and name point into memory that d and its
            // parent own.
            udev_device_unref(d);
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
    return devices;
}

InputDeviceAccess inputDeviceAccess(const std::vector<InputDevice>& devices) {
    InputDeviceAccess a;
    for (const InputDevice& d : devices) {
        // A device marked both ways counts in both groups: a single readable one gives 1 in all
        // four counts.
        if (d.pointer) {
            ++a.pointers;
            a.readablePointers += d.readable ? 1 : 0;
        }
        if (d.keyboard) {
            ++a.keyboards;
            a.readableKeyboards += d.readable ? 1 : 0;
        }
    }
    return a;
}

} // namespace sc
