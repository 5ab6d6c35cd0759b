// SPDX-License-Identifier: GPL-3.0-or-later
// The key names of hotkey captions: a fixed table of virtual keys, their Qt
// keys and the names a menu shows for them, so that captions do not follow
// the desktop's language.
#include "objects/hotkey.h"

#include "common/program_settings.h"

#include <QString>
#include <Qt>
#include <algorithm>
#include <cctype>

namespace sc {

namespace {

// Turns virtual keys into names and into Qt keys and back, and builds the texts of a shortcut from
// them. Digits, letters, function keys and number pad names are worked out by arithmetic; the
// other keys are looked up in one table, where the first matching row wins. shortcutCaps strips
// the text of shortcutText, which in turn takes the key's name from keyName, so a name added to
// the table reaches both.
struct KeyRow {
    uint16_t vk;
    int qt;
    const char* name;
};

// Return and Enter share 0x0D. Both lead to that code, but the way back gives Key_Return because
// its row comes first, so the order of these two matters.
constexpr KeyRow kNamedKeys[] = {
    {0x08, Qt::Key_Backspace, "BkSp"},
    {0x09, Qt::Key_Tab, "Tab"},
    {0x0D, Qt::Key_Return, "Enter"},
    {0x0D, Qt::Key_Enter, "Enter"},
    {0x1B, Qt::Key_Escape, "Esc"},
    {0x20, Qt::Key_Space, "Space"},
    {0x21, Qt::Key_PageUp, "PgUp"},
    {0x22, Qt::Key_PageDown, "PgDn"},
    {0x23, Qt::Key_End, "End"},
    {0x24, Qt::Key_Home, "Home"},
    {0x25, Qt::Key_Left, "Left"},
    {0x26, Qt::Key_Up, "Up"},
    {0x27, Qt::Key_Right, "Right"},
    {0x28, Qt::Key_Down, "Down"},
    {0x2D, Qt::Key_Insert, "Ins"},
    {0x2E, Qt::Key_Delete, "Del"},
    {0x13, Qt::Key_Pause, "Pause"},
    {0x14, Qt::Key_CapsLock, "Caps Lock"},
    {0x2C, Qt::Key_Print, "Print Screen"},
    {0xBA, Qt::Key_Semicolon, ";"},
    {0xBB, Qt::Key_Equal, "="},
    {0xBC, Qt::Key_Comma, ","},
    {0xBD, Qt::Key_Minus, "-"},
    {0xBE, Qt::Key_Period, "."},
    {0xBF, Qt::Key_Slash, "/"},
    {0xC0, Qt::Key_QuoteLeft, "`"},
    {0xDB, Qt::Key_BracketLeft, "["},
    {0xDC, Qt::Key_Backslash, "\\"},
    {0xDD, Qt::Key_BracketRight, "]"},
    {0xDE, Qt::Key_Apostrophe, "'"},
};

std::string keyName(uint16_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return std::string(1, char(vk));
    // 0x70 is F1 and 0x87 is F24.
    if (vk >= 0x70 && vk <= 0x87)
        return "F" + std::to_string(vk - 0x70 + 1);
    if (vk >= 0x60 && vk <= 0x69)
        return "Num " + std::to_string(vk - 0x60);
    for (const KeyRow& row : kNamedKeys)
        if (row.vk == vk)
            return row.name;
    return {};
}

// Removes every "Ctrl", "Shift", "Alt" (any case), "+" and " ".
std::string withoutModifierWords(std::string text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"ctrl", "shift", "alt", "+", " "}) {
        const std::string w(word);
        // Both strings lose the same stretch, so a position found in the lower-case one holds for
        // the other. The search starts again from the front, which also catches a word formed by
        // the removal.
        for (size_t at = lower.find(w); at != std::string::npos; at = lower.find(w)) {
            lower.erase(at, w.size());
            text.erase(at, w.size());
        }
    }
    return text;
}

} // namespace

uint16_t virtualKeyOfQtKey(int qtKey) {
    // Qt gives digits and upper-case letters their ASCII values, which are the virtual key codes
    // too.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return uint16_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint16_t(0x70 + (qtKey - Qt::Key_F1));
    for (const KeyRow& row : kNamedKeys)
        if (row.qt == qtKey)
            return row.vk;
    return 0;
}

int qtKeyOfVirtualKey(uint16_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return int(vk);
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    // The number pad codes 0x60 to 0x69 have a name but no row here, so they give 0.
    for (const KeyRow& row : kNamedKeys)
        if (row.vk == vk)
            return row.qt;
    return 0;
}

std::string shortcutText(uint16_t shortcut) {
    const std::string name = keyName(uint16_t(shortcut & 0xFF));
    if (name.empty())
        return {};
    std::string text;
    // The order is Shift, Ctrl, Alt: 0x6070 gives "Shift+Ctrl+F1".
    if (shortcut & kHotkeyShift)
        text += "Shift+";
    if (shortcut & kHotkeyCtrl)
        text += "Ctrl+";
    if (shortcut & kHotkeyAlt)
        text += "Alt+";
    return text + name;
}

std::vector<std::string> shortcutCaps(uint16_t shortcut) {
    std::vector<std::string> caps;
    if (shortcut & kHotkeyCtrl)
        caps.emplace_back("Ctrl");
    if (shortcut & kHotkeyShift)
        caps.emplace_back("Shift");
    if (shortcut & kHotkeyAlt)
        caps.emplace_back("Alt");
    // 0x4053 gives "Ctrl+S", stripped to "S". A name with a blank closes up, "Caps Lock" to
    // "CapsLock"; Ctrl without a known key ends as "Ctrl" and "None".
    std::string key = withoutModifierWords(shortcutText(shortcut));
    caps.push_back(key.empty() ? std::string("None") : key);
    return caps;
}

} // namespace sc
