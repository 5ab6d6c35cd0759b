// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

// Windows virtual-key codes: the key numbers of stored shortcuts and of the
// key events the input hook reports. Letters and digits are their upper-case
// ASCII codes.
namespace vk {
inline constexpr uint16_t Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D;
inline constexpr uint16_t Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13;
inline constexpr uint16_t Capital = 0x14, Escape = 0x1B, Space = 0x20;
inline constexpr uint16_t Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24;
inline constexpr uint16_t Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
inline constexpr uint16_t Select = 0x29, Print = 0x2A, Execute = 0x2B, Snapshot = 0x2C;
inline constexpr uint16_t Insert = 0x2D, Delete = 0x2E, Help = 0x2F;
inline constexpr uint16_t LWin = 0x5B, RWin = 0x5C, Apps = 0x5D, Sleep = 0x5F;
inline constexpr uint16_t Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Separator = 0x6C;
inline constexpr uint16_t Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F;
inline constexpr uint16_t F1 = 0x70, F24 = 0x87;
inline constexpr uint16_t NumLock = 0x90, Scroll = 0x91;
inline constexpr uint16_t LShift = 0xA0, RShift = 0xA1, LControl = 0xA2, RControl = 0xA3;
inline constexpr uint16_t LMenu = 0xA4, RMenu = 0xA5;
inline constexpr uint16_t Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD;
inline constexpr uint16_t OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB;
inline constexpr uint16_t Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE, Oem102 = 0xE2;
} // namespace vk

// The virtual key of an X keysym (upper and lower case letters give the same
// key, keypad digits the numpad keys, left and right modifiers their sided
// codes); 0 when the keysym has no virtual key.
uint16_t keysymToVirtualKey(unsigned long keysym);

// The keysym to grab for a virtual key (lower case for letters; the generic
// modifier codes give the left-hand key); 0 (NoSymbol) when there is none.
unsigned long virtualKeyToKeysym(uint16_t virtualKey);

} // namespace sc
