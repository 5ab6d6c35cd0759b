// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vocabulary.h"

namespace sc {

// Looks up constant tables in order, so the first matching entry wins and a miss gives a fallback
// value rather than an error. Shortcut text is built from the flag bits, then from the key code
// left once they are masked off.
uint16_t charsetToCodePage(uint16_t charset) {
    for (const TCharSetRec& rec : kCharSetTable)
        if (rec.charset == charset)
            return rec.codePage;
    return 1252;
}

static bool isDigitOrLetter(int keyCode) {
    return (keyCode >= 0x30 && keyCode <= 0x39) || (keyCode >= 0x41 && keyCode <= 0x5A);
}

bool isNamedKey(int keyCode) {
    if (isDigitOrLetter(keyCode))
        return true;
    for (const KeyName& key : kKeyNameTable)
        if (key.code == keyCode)
            return true;
    return false;
}

std::string keyDisplayName(int keyCode) {
    if (isDigitOrLetter(keyCode))
        return std::string(1, char(keyCode));
    for (const KeyName& key : kKeyNameTable)
        if (key.code == keyCode)
            return key.name;
    return {};
}

std::string shortCutToDisplayText(TShortCut shortCut) {
    std::string text;
    if (shortCut & kScCtrl)
        text += "CTRL + ";
    if (shortCut & kScShift)
        text += "SHIFT + ";
    if (shortCut & kScAlt)
        text += "ALT + ";
    // 0x6074 has the Ctrl and Shift flags; clearing them leaves 0x74, named "F5".
    return text + keyDisplayName(shortCut & ~(kScShift | kScCtrl | kScAlt));
}

} // namespace sc
