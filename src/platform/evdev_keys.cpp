// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/evdev_keys.h"

#include "platform/virtual_keys.h"

#include <linux/input-event-codes.h>

namespace sc {

// Translates a Linux key code by trying the contiguous runs first (letter rows, digits, function
// keys) and then a switch for the keys whose codes follow no common order. The first match returns
// and there is no state, so calls don't affect each other. The result depends on the key's
// position alone, not on the user's layout or on held modifiers.
uint16_t evdevKeyToVirtualKey(uint32_t code) {
    // Letters by their row on the keyboard.
    static constexpr struct {
        // Both ends are inclusive, and letters needs exactly one character for each code from
        // first to last, since the code's offset indexes it.
        uint32_t first, last;
        const char* letters;
    } rows[] = {
        {KEY_Q, KEY_P, "QWERTYUIOP"},
        {KEY_A, KEY_L, "ASDFGHJKL"},
        {KEY_Z, KEY_M, "ZXCVBNM"},
    };
    // KEY_W is one above KEY_Q, so it takes index 1 of the first row and gives 'W'.
    for (const auto& r : rows)
        if (code >= r.first && code <= r.last)
            return uint16_t(r.letters[code - r.first]);
    // KEY_0 comes after KEY_9 in the Linux codes while '0' comes before '1', so zero is left to
    // the switch.
    if (code >= KEY_1 && code <= KEY_9)
        return uint16_t('1' + (code - KEY_1));
    if (code >= KEY_F1 && code <= KEY_F10)
        return uint16_t(vk::F1 + (code - KEY_F1));
    // The codes of F1 to F10, F11 and F12, and F13 to F24 lie in separate blocks. F13 is the
    // thirteenth key, hence F1 + 12; F24 gives F1 + 23.
    if (code >= KEY_F13 && code <= KEY_F24)
        return uint16_t(vk::F1 + 12 + (code - KEY_F13));

    switch (code) {
    case KEY_0:
        return '0';
    case KEY_F11:
        return vk::F1 + 10;
    case KEY_F12:
        return vk::F1 + 11;
    case KEY_ESC:
        return vk::Escape;
    case KEY_BACKSPACE:
        return vk::Back;
    case KEY_TAB:
        return vk::Tab;
    case KEY_ENTER:
    // The keypad's Enter shares the main key's virtual key, so callers can't tell the two apart.
    case KEY_KPENTER:
        return vk::Return;
    case KEY_SPACE:
        return vk::Space;
    case KEY_LEFTSHIFT:
        return vk::LShift;
    case KEY_RIGHTSHIFT:
        return vk::RShift;
    case KEY_LEFTCTRL:
        return vk::LControl;
    case KEY_RIGHTCTRL:
        return vk::RControl;
    case KEY_LEFTALT:
        return vk::LMenu;
    case KEY_RIGHTALT:
        return vk::RMenu;
    case KEY_LEFTMETA:
        return vk::LWin;
    case KEY_RIGHTMETA:
        return vk::RWin;
    case KEY_COMPOSE:
        return vk::Apps;
    case KEY_CAPSLOCK:
        return vk::Capital;
    case KEY_NUMLOCK:
        return vk::NumLock;
    case KEY_SCROLLLOCK:
        return vk::Scroll;
    case KEY_PAUSE:
        return vk::Pause;
    case KEY_SYSRQ:
        return vk::Snapshot;
    case KEY_INSERT:
        return vk::Insert;
    case KEY_DELETE:
        return vk::Delete;
    case KEY_HOME:
        return vk::Home;
    case KEY_END:
        return vk::End;
    case KEY_PAGEUP:
        return vk::Prior;
    case KEY_PAGEDOWN:
        return vk::Next;
    case KEY_LEFT:
        return vk::Left;
    case KEY_UP:
        return vk::Up;
    case KEY_RIGHT:
        return vk::Right;
    case KEY_DOWN:
        return vk::Down;
    case KEY_KP0:
        return vk::Numpad0;
    // Keypad codes run upwards only within a row of three, so each row has its own base: KEY_KP5
    // gives Numpad0 + 4 + 1.
    case KEY_KP1:
    case KEY_KP2:
    case KEY_KP3:
        return uint16_t(vk::Numpad0 + 1 + (code - KEY_KP1));
    case KEY_KP4:
    case KEY_KP5:
    case KEY_KP6:
        return uint16_t(vk::Numpad0 + 4 + (code - KEY_KP4));
    case KEY_KP7:
    case KEY_KP8:
    case KEY_KP9:
        return uint16_t(vk::Numpad0 + 7 + (code - KEY_KP7));
    case KEY_KPASTERISK:
        return vk::Multiply;
    case KEY_KPPLUS:
        return vk::Add;
    case KEY_KPMINUS:
        return vk::Subtract;
    case KEY_KPDOT:
        return vk::Decimal;
    case KEY_KPSLASH:
        return vk::Divide;
    case KEY_SEMICOLON:
        return vk::Oem1;
    case KEY_EQUAL:
        return vk::OemPlus;
    case KEY_COMMA:
        return vk::OemComma;
    case KEY_MINUS:
        return vk::OemMinus;
    case KEY_DOT:
        return vk::OemPeriod;
    case KEY_SLASH:
        return vk::Oem2;
    case KEY_GRAVE:
        return vk::Oem3;
    case KEY_LEFTBRACE:
        return vk::Oem4;
    case KEY_BACKSLASH:
        return vk::Oem5;
    case KEY_RIGHTBRACE:
        return vk::Oem6;
    case KEY_APOSTROPHE:
        return vk::Oem7;
    case KEY_102ND:
        return vk::Oem102;
    default:
        return 0;
    }
}

} // namespace sc
