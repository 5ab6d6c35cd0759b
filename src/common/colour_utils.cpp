// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/colour_utils.h"

#include "common/text_utils.h"

#include <algorithm>

#include <cstdio>
#include <mutex>

namespace sc {

namespace {

// Turns TColor values into text and into plain RGB or ARGB numbers, and reads text back. Names and
// "$" text carry the stored value, system flag included, while colorToArgb and colorToHtml first
// go through colorToRGB, which replaces a system colour by its RGB value. That value comes from
// the installed resolver or, without one, from the standard table. The resolver is the only state
// that changes, and its mutex guards both installing and calling it.
struct NamedColor {
    TColor value;
    const char* name;
};

constexpr TColor sys(int index) {
    return TColor(kSystemColorFlag | uint32_t(index));
}

// Named colours in lookup order; the first name of a value is its name.
const NamedColor kNamedColors[] = {
    {TColor(0x000000), "Black"},
    {TColor(0x000080), "Maroon"},
    {TColor(0x008000), "Green"},
    {TColor(0x008080), "Olive"},
    {TColor(0x800000), "Navy"},
    {TColor(0x800080), "Purple"},
    {TColor(0x808000), "Teal"},
    {TColor(0x808080), "Gray"},
    {TColor(0xC0C0C0), "Silver"},
    {TColor(0x0000FF), "Red"},
    {TColor(0x00FF00), "Lime"},
    {TColor(0x00FFFF), "Yellow"},
    {TColor(0xFF0000), "Blue"},
    {TColor(0xFF00FF), "Fuchsia"},
    {TColor(0xFFFF00), "Aqua"},
    {TColor(0xFFFFFF), "White"},
    {TColor(0xC0DCC0), "MoneyGreen"},
    {TColor(0xF0CAA6), "SkyBlue"},
    {TColor(0xF0FBFF), "Cream"},
    {TColor(0xA4A0A0), "MedGray"},
    {sys(10), "ActiveBorder"},
    {sys(2), "ActiveCaption"},
    {sys(12), "AppWorkSpace"},
    {sys(1), "Background"},
    {sys(15), "BtnFace"},
    {sys(20), "BtnHighlight"},
    {sys(16), "BtnShadow"},
    {sys(18), "BtnText"},
    {sys(9), "CaptionText"},
    {sys(27), "GradientActiveCaption"},
    {sys(28), "GradientInactiveCaption"},
    {sys(17), "GrayText"},
    {sys(13), "Highlight"},
    {sys(14), "HighlightText"},
    {sys(26), "HotLight"},
    {sys(11), "InactiveBorder"},
    {sys(3), "InactiveCaption"},
    {sys(19), "InactiveCaptionText"},
    {sys(24), "InfoBk"},
    {sys(23), "InfoText"},
    {sys(4), "Menu"},
    {sys(30), "MenuBar"},
    {sys(29), "MenuHighlight"},
    {sys(7), "MenuText"},
    {sys(0), "ScrollBar"},
    {sys(21), "3DDkShadow"},
    {sys(22), "3DLight"},
    {sys(5), "Window"},
    {sys(6), "WindowFrame"},
    {sys(8), "WindowText"},
    {clNone, "None"},
    {clDefault, "Default"},
};

// Standard desktop values of the system colours 0..30, as 0x00BBGGRR.
const uint32_t kDefaultSystemColors[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};

std::mutex g_resolverMutex;
SystemColorResolver g_resolver;

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool textToColor(std::string_view text, TColor& colour) {
    // A "$" anywhere rules out the name lookup, so "Red$" fails in the checks below. The output
    // colour is written only on success.
    if (text.find('$') == std::string_view::npos) {
        for (const NamedColor& c : kNamedColors)
            if (equalsIgnoringAsciiCase(text, c.name)) {
                colour = c.value;
                return true;
            }
        return false;
    }
    // "$" and 1..8 hexadecimal digits, a 32-bit value.
    if (text.size() < 2 || text.size() > 9 || text[0] != '$')
        return false;
    uint32_t value = 0;
    for (char ch : text.substr(1)) {
        int d = hexDigit(ch);
        if (d < 0)
            return false;
        // Eight digits fill the 32 bits exactly, so no shift drops a digit. "$FF" goes through
        // 0x0F to 0xFF, which is red.
        value = value << 4 | uint32_t(d);
    }
    colour = TColor(value);
    return true;
}

// 0xFF00000F is in the table and gives "BtnFace"; 0xFF00001F is not and gives "$FF00001F".
// textToColor turns either text back into the same value.
std::string colorToText(TColor colour) {
    for (const NamedColor& c : kNamedColors)
        if (c.value == colour)
            return c.name;
    char text[16];
    std::snprintf(text, sizeof text, "$%.8X", unsigned(colour.value()));
    return text;
}

// An empty function brings the standard table back into use.
void setSystemColorResolver(SystemColorResolver resolver) {
    std::lock_guard lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

TColor colorToRGB(TColor colour) {
    // The special values are masked too: clNone (0x1FFFFFFF) comes out as white and clDefault
    // (0x20000000) as black, so a caller that treats them differently has to test for them first.
    if (!isSystemColor(colour))
        return TColor(colour.value() & 0xFFFFFF);
    const int index = systemColorIndex(colour);
    {
        // The resolver runs with this mutex held, and the mutex is not recursive: a resolver must
        // not pass a system colour to colorToRGB or install another resolver.
        std::lock_guard lock(g_resolverMutex);
        if (g_resolver)
            return TColor(g_resolver(index).value() & 0xFFFFFF);
    }
    // Indexes above 30 lie outside the table and give black.
    return TColor(index < 31 ? kDefaultSystemColors[index] : 0);
}

uint32_t colorToArgb(TColor colour, int alpha) {
    const TColor c = colorToRGB(colour);
    // Red and blue change places, since red is the low byte of a TColor but the third byte of an
    // ARGB value: clRed (0x0000FF) with alpha 128 gives 0x80FF0000.
    return uint32_t(std::clamp(alpha, 0, 255)) << 24 | uint32_t(redOf(c)) << 16 |
           uint32_t(greenOf(c)) << 8 | uint32_t(blueOf(c));
}

std::string colorToHtml(TColor colour) {
    // With the standard table clHighlight resolves to 0xD77800 and gives "#0078d7".
    const TColor rgb = colorToRGB(colour);
    char text[16];
    std::snprintf(text, sizeof text, "#%.2x%.2x%.2x", redOf(rgb), greenOf(rgb), blueOf(rgb));
    return text;
}

std::string colorToHex(TColor colour) {
    char text[16];
    // Without resolving, clHighlight (0xFF00000D) gives "0D0000": its index is read as the red
    // byte.
    std::snprintf(text, sizeof text, "%.2X%.2X%.2X", redOf(colour), greenOf(colour),
                  blueOf(colour));
    return text;
}

std::optional<TColor> hexToColor(std::string_view text) {
    if (text.size() != 6)
        return std::nullopt;
    int v[6];
    for (int i = 0; i < 6; ++i)
        if ((v[i] = hexDigit(text[size_t(i)])) < 0)
            return std::nullopt;
    // "FF8000" gives red 255, green 128 and blue 0, stored as 0x000080FF.
    return rgbColor(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

} // namespace sc
