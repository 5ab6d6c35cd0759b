// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/recording_hotkeys.h"

#include "common/program_settings.h"
#include "common/vocabulary.h"
#include "platform/input_state.h"
#include "platform/virtual_keys.h"

#include <QKeyEvent>

namespace sc {

// Translates 16-bit shortcut words to and from key events, hotkey registrations and display text.
// A word holds a virtual key in its low byte, with flags for Shift, Ctrl and Alt combined into it.
// Key presses become words in shortcutFromKeyEvent, and registering or probing splits them again
// into key and modifiers. Zero stands for a key that cannot be a shortcut.
uint16_t shortcutKey(uint16_t shortcut) {
    return uint16_t(shortcut & 0xFF);
}

// The two sets of constants differ only in one letter's case: kHotkey flags belong to the stored
// word, kHotKey flags to the registration call. They must not be mixed.
int shortcutHotkeyModifiers(uint16_t shortcut) {
    int m = 0;
    if (shortcut & kHotkeyShift)
        m |= kHotKeyShift;
    if (shortcut & kHotkeyCtrl)
        m |= kHotKeyControl;
    if (shortcut & kHotkeyAlt)
        m |= kHotKeyAlt;
    return m;
}

HotkeyStatus registerShortcut(Hotkeys& hotkeys, int id, uint16_t shortcut) {
    return hotkeys.registerHotkey(id, shortcutKey(shortcut), shortcutHotkeyModifiers(shortcut));
}

// Any status other than Registered counts as not free, whatever the reason for it.
bool shortcutIsFree(Hotkeys& hotkeys, uint16_t shortcut) {
    return hotkeys.probe(shortcutKey(shortcut), shortcutHotkeyModifiers(shortcut)) ==
           HotkeyStatus::Registered;
}

namespace {

// Virtual keys of Qt keys, for key events that carry no X keysym (tests,
// other platforms).
uint16_t virtualKeyOfQtKey(int key) {
    // Digits and letters take their ASCII codes as virtual keys, so Key_7 gives '7', which is
    // 0x37. Function keys count up from F1, so Key_F5 gives vk::F1 + 4.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint16_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint16_t('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint16_t(vk::F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Print:
        return vk::Snapshot;
    case Qt::Key_Pause:
        return vk::Pause;
    case Qt::Key_Space:
        return vk::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Tab:
        return vk::Tab;
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Insert:
        return vk::Insert;
    case Qt::Key_Delete:
        return vk::Delete;
    case Qt::Key_Home:
        return vk::Home;
    case Qt::Key_End:
        return vk::End;
    case Qt::Key_PageUp:
        return vk::Prior;
    case Qt::Key_PageDown:
        return vk::Next;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_ScrollLock:
        return vk::Scroll;
    case Qt::Key_NumLock:
        return vk::NumLock;
    default:
        return 0;
    }
}

} // namespace

uint16_t shortcutFromKeyEvent(const QKeyEvent& event) {
    uint16_t key = 0;
    // The native keysym goes first; the Qt key is consulted when there is no keysym or when it
    // maps to no virtual key.
    if (event.nativeVirtualKey() != 0)
        key = keysymToVirtualKey(event.nativeVirtualKey());
    if (key == 0)
        key = virtualKeyOfQtKey(event.key());
    // A key above 0xFF would not fit the low byte that shortcutKey reads back, so it is refused
    // along with unnamed keys.
    if (key == 0 || key > 0xFF || !isNamedKey(key))
        return 0;
    uint16_t shortcut = key;
    // Other modifiers, such as Meta or the keypad flag, are dropped: Meta+Ctrl+F9 yields the same
    // word as Ctrl+F9.
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier)
        shortcut |= kHotkeyShift;
    if (mods & Qt::ControlModifier)
        shortcut |= kHotkeyCtrl;
    if (mods & Qt::AltModifier)
        shortcut |= kHotkeyAlt;
    return shortcut;
}

QString shortcutDisplayText(uint16_t shortcut) {
    return QString::fromStdString(shortCutToDisplayText(shortcut));
}

QString shortcutEditText(uint16_t shortcut) {
    return QStringLiteral(" ") + shortcutDisplayText(shortcut);
}

QString hotkeyProblemsText(const std::vector<uint16_t>& taken) {
    QString text = QStringLiteral("The following hotkeys are not available :\r\n");
    // Each shortcut gets its own line in the order given; an empty list would still produce the
    // heading and the advice.
    for (uint16_t s : taken)
        text += QStringLiteral("\r\n") + shortcutDisplayText(s);
    text += QStringLiteral("\r\n\r\nYou can either try other hotkeys or close the applications "
                           "which are using them.");
    return text;
}

} // namespace sc
