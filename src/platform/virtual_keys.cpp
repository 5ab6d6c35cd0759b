// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/virtual_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <array>

namespace sc {

namespace {

// Translates key codes both ways between X keysyms and Windows virtual keys. Letters, digits,
// keypad digits and F1 to F24 form unbroken runs in both numberings and are computed by offset;
// other keys go through one table searched from the top, so the order of its pairs decides which
// match wins. The two directions are not exact inverses, because several keysyms can share one
// virtual key: XK_KP_Enter becomes vk::Return, which turns back into XK_Return.
struct KeyPair {
    uint16_t virtualKey;
    unsigned long keysym;
};

// The first pair of a virtual key is the keysym grabbed for it; later pairs
// only translate keysyms to it.
constexpr std::array kKeyPairs = std::to_array<KeyPair>({
    {vk::Back, XK_BackSpace},
    {vk::Tab, XK_Tab},
    {vk::Tab, XK_ISO_Left_Tab},
    {vk::Clear, XK_Clear},
    {vk::Return, XK_Return},
    {vk::Return, XK_KP_Enter},
    {vk::Shift, XK_Shift_L},
    {vk::Control, XK_Control_L},
    {vk::Menu, XK_Alt_L},
    {vk::Pause, XK_Pause},
    {vk::Capital, XK_Caps_Lock},
    {vk::Escape, XK_Escape},
    {vk::Space, XK_space},
    {vk::Space, XK_KP_Space},
    {vk::Prior, XK_Prior},
    {vk::Prior, XK_KP_Prior},
    {vk::Next, XK_Next},
    {vk::Next, XK_KP_Next},
    {vk::End, XK_End},
    {vk::End, XK_KP_End},
    {vk::Home, XK_Home},
    {vk::Home, XK_KP_Home},
    {vk::Left, XK_Left},
    {vk::Left, XK_KP_Left},
    {vk::Up, XK_Up},
    {vk::Up, XK_KP_Up},
    {vk::Right, XK_Right},
    {vk::Right, XK_KP_Right},
    {vk::Down, XK_Down},
    {vk::Down, XK_KP_Down},
    {vk::Select, XK_Select},
    {vk::Execute, XK_Execute},
    {vk::Snapshot, XK_Print},
    {vk::Insert, XK_Insert},
    {vk::Insert, XK_KP_Insert},
    {vk::Delete, XK_Delete},
    {vk::Delete, XK_KP_Delete},
    {vk::Help, XK_Help},
    {vk::LWin, XK_Super_L},
    {vk::RWin, XK_Super_R},
    {vk::Apps, XK_Menu},
    {vk::Sleep, XF86XK_Sleep},
    {vk::Multiply, XK_KP_Multiply},
    {vk::Add, XK_KP_Add},
    {vk::Separator, XK_KP_Separator},
    {vk::Subtract, XK_KP_Subtract},
    {vk::Decimal, XK_KP_Decimal},
    {vk::Divide, XK_KP_Divide},
    {vk::NumLock, XK_Num_Lock},
    {vk::Scroll, XK_Scroll_Lock},
    {vk::LShift, XK_Shift_L},
    {vk::RShift, XK_Shift_R},
    {vk::LControl, XK_Control_L},
    {vk::RControl, XK_Control_R},
    {vk::LMenu, XK_Alt_L},
    {vk::LMenu, XK_Meta_L},
    {vk::RMenu, XK_Alt_R},
    {vk::RMenu, XK_Meta_R},
    {vk::RMenu, XK_ISO_Level3_Shift},
    {vk::Oem1, XK_semicolon},
    {vk::OemPlus, XK_equal},
    {vk::OemComma, XK_comma},
    {vk::OemMinus, XK_minus},
    {vk::OemPeriod, XK_period},
    {vk::Oem2, XK_slash},
    {vk::Oem3, XK_grave},
    {vk::Oem4, XK_bracketleft},
    {vk::Oem5, XK_backslash},
    {vk::Oem6, XK_bracketright},
    {vk::Oem7, XK_apostrophe},
    {vk::Oem102, XK_less},
});

} // namespace

uint16_t keysymToVirtualKey(unsigned long keysym) {
    // The offset within the alphabet carries over: XK_c is 2 past XK_a and gives 'A' + 2 = 'C'
    // (0x43), the same as XK_C below.
    if (keysym >= XK_a && keysym <= XK_z)
        return uint16_t('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return uint16_t('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return uint16_t('0' + (keysym - XK_0));
    // These keysyms stand for the keypad with Num Lock on; without it the keypad sends XK_KP_Home
    // and the like, which the table maps to the navigation keys.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return uint16_t(vk::Numpad0 + (keysym - XK_KP_0));
    // XK_F13 is 12 past XK_F1 and gives 0x70 + 12 = 0x7C.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return uint16_t(vk::F1 + (keysym - XK_F1));
    // The generic modifier codes are only grabbed; events report the sided
    // ones, as a low-level keyboard hook does.
    for (const KeyPair& pair : kKeyPairs) {
        // XK_Shift_L is listed twice: the pair with vk::Shift is passed over here and the search
        // runs on to vk::LShift (0xA0).
        if (pair.keysym == keysym && pair.virtualKey != vk::Shift &&
            pair.virtualKey != vk::Control && pair.virtualKey != vk::Menu)
            return pair.virtualKey;
    }
    return 0;
}

unsigned long virtualKeyToKeysym(uint16_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return XK_0 + (virtualKey - '0');
    // The bound stops at the ninth digit, 0x69, because vk::Multiply follows directly at 0x6A and
    // belongs to the table.
    if (virtualKey >= vk::Numpad0 && virtualKey <= vk::Numpad0 + 9)
        return XK_KP_0 + (virtualKey - vk::Numpad0);
    if (virtualKey >= vk::F1 && virtualKey <= vk::F24)
        return XK_F1 + (virtualKey - vk::F1);
    // The first match wins and generic modifiers are not passed over, so vk::Shift and vk::LShift
    // both give XK_Shift_L. A new alternative keysym must go after the existing pair of its key,
    // or it becomes the one grabbed.
    for (const KeyPair& pair : kKeyPairs) {
        if (pair.virtualKey == virtualKey)
            return pair.keysym;
    }
    return 0;
}

} // namespace sc
