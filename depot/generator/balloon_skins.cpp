// SPDX-License-Identifier: GPL-3.0-or-later
#include "balloon_skins.h"

#include "common/colour_utils.h"
#include "depot_writer.h"
#include "objects/balloon_skin.h"

#include <vector>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

// The name serves twice, as the style's folder and as the start of its file names. borderColor is
// 0xAARRGGBB, unlike the TColor values below.
struct Style {
    const char* name;
    int borderWidth;
    QRgb borderColor;
    bool bevel;
    bool shadow;
};

// A flat style with a dark outline, and a softer one with a bevel.
constexpr Style kStyles[] = {
    {"Classic", 2, 0xFF303030, false, true},
    {"Glossy", 1, 0xFF5A5A5A, true, true},
};

// TColor keeps blue in the high byte and red in the low one: 0x00FFFF is full red and green, hence
// yellow.
constexpr TColor kColours[] = {TColor(0x00FFFF) /* Yellow */, TColor(0xFFFFFF) /* White */,
                               TColor(0xF0CAA6) /* SkyBlue */};

constexpr int kWidth = 150;
constexpr int kHeight = 120;

// Text margins, which leave the tail and the body's curve outside.
constexpr int kEllipseMargin = 30;
constexpr int kRectangleMargin = 24;

// Swaps the byte order and adds full alpha, without which the colour would be transparent:
// 0xF0CAA6 becomes 0xFFA6CAF0.
QRgb argbOf(TColor c) {
    return 0xFF000000u | QRgb(redOf(c)) << 16 | QRgb(greenOf(c)) << 8 | QRgb(blueOf(c));
}

} // namespace

// Two styles, two shapes and three colours make twelve folders, each with one picture per tail
// angle. The first failed write ends the run and leaves the earlier pictures in place.
bool writeBalloonSkins(const fs::path& depot, std::string& error) {
    for (const Style& style : kStyles)
        for (const bool ellipse : {true, false})
            for (const TColor colour : kColours) {
                const fs::path folder = depot / "Objects" / "Balloons" / style.name /
                                        (ellipse ? "ellipse" : "rectangle") / colorToText(colour);
                for (const int angle : kBalloonTailAngles) {
                    TKBalloonSkinLook look;
                    look.width = kWidth;
                    look.height = kHeight;
                    look.angle = angle;
                    look.ellipse = ellipse;
                    look.bodyColor = argbOf(colour);
                    look.borderColor = style.borderColor;
                    look.borderWidth = style.borderWidth;
                    look.rounded = true;
                    look.bevel = style.bevel;
                    look.shadow = style.shadow;
                    QImage skin = paintBalloonSkin(look);
                    // The markers go in after painting so that the skin can't cover them. They are
                    // the top left and bottom right corners of the text area: (30, 30) and (120,
                    // 90) for an ellipse, (24, 24) and (126, 96) for a rectangle.
                    const int m = ellipse ? kEllipseMargin : kRectangleMargin;
                    skin.setPixel(m, m, 0xFFFF00FFu);
                    skin.setPixel(kWidth - m, kHeight - m, 0xFFFF00FFu);
                    const fs::path file =
                        folder / (std::string(style.name) + std::to_string(angle) + ".png");
                    if (!writePng(skin, file, error))
                        return false;
                }
            }
    return true;
}

} // namespace sc::depot
