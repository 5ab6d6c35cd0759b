// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sc {

// A colour value of the model and the controls: 0x00BBGGRR, or a system
// colour 0xFF0000nn (nn the system colour index), or one of the two special
// values below. A type of its own, so that it is never taken for an ARGB
// value (0xAARRGGBB) or the other way round: value() is the stored form.
class TColor {
public:
    constexpr TColor() = default;
    constexpr explicit TColor(uint32_t value) : m_value(value) {}
    constexpr uint32_t value() const { return m_value; }
    constexpr bool operator==(const TColor&) const = default;

private:
    uint32_t m_value = 0;
};

constexpr uint32_t kSystemColorFlag = 0xFF000000;
constexpr TColor clNone{0x1FFFFFFF};
constexpr TColor clDefault{0x20000000};
constexpr TColor clBlack{0x000000};
constexpr TColor clWhite{0xFFFFFF};
constexpr TColor clRed{0x0000FF};
constexpr TColor clLime{0x00FF00};
constexpr TColor clBlue{0xFF0000};
constexpr TColor clFuchsia{0xFF00FF};
constexpr TColor clBtnFace{kSystemColorFlag | 15};
constexpr TColor clBtnShadow{kSystemColorFlag | 16};
constexpr TColor clHighlight{kSystemColorFlag | 13};

constexpr bool isSystemColor(TColor c) {
    return (c.value() & 0xFF000000) == kSystemColorFlag;
}
// The system colour index of a system colour.
constexpr int systemColorIndex(TColor c) {
    return int(c.value() & 0xFF);
}
constexpr int redOf(TColor c) {
    return int(c.value() & 0xFF);
}
constexpr int greenOf(TColor c) {
    return int((c.value() >> 8) & 0xFF);
}
constexpr int blueOf(TColor c) {
    return int((c.value() >> 16) & 0xFF);
}
constexpr TColor rgbColor(int r, int g, int b) {
    return TColor(uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16);
}

// Reads a colour name ("Red", the stored names carry no "cl" prefix; any
// case) or, when the text holds "$", a hexadecimal value ("$00FF8000").
// False when the text is neither.
bool textToColor(std::string_view text, TColor& colour);

// The colour's name without its "cl" prefix when it has one, else "$" and 8
// upper-case hexadecimal digits: the form textToColor reads.
std::string colorToText(TColor colour);

// The plain RGB value of a colour: system colours through the resolver.
TColor colorToRGB(TColor colour);

// A colour as ARGB (0xAARRGGBB) with the given alpha (clamped to 0..255),
// system colours resolved.
uint32_t colorToArgb(TColor colour, int alpha = 255);

// The colour of an ARGB value; its alpha is dropped.
constexpr TColor argbToColor(uint32_t argb) {
    return rgbColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
}

// Supplies the current RGB value of system colour index (0..30). The GUI
// installs one that reads the desktop palette; until then standard values
// are used.
using SystemColorResolver = std::function<TColor(int index)>;
void setSystemColorResolver(SystemColorResolver resolver);

// "#rrggbb" in lower case, system colours resolved first.
std::string colorToHtml(TColor colour);

// "RRGGBB" in upper case of the low three bytes (system colours not resolved).
std::string colorToHex(TColor colour);

// Colour of six hexadecimal digits RRGGBB; empty optional for other text.
std::optional<TColor> hexToColor(std::string_view text);

} // namespace sc
