// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

// The virtual key (platform/virtual_keys.h) of a Linux input key code
// (KEY_* of linux/input-event-codes.h), by the key's place on a US
// keyboard; 0 for a key without one.
uint16_t evdevKeyToVirtualKey(uint32_t code);

} // namespace sc
