// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>

namespace sc {

// The tail angles a skin has pictures for, in degrees. An angle counts
// clockwise from straight down: 1..90 point down and left, 91..180 up and
// left, 181..270 up and right, 271..360 down and right.
inline constexpr std::array<int, 12> kBalloonTailAngles = {23,  45,  67,  113, 135, 157,
                                                           203, 225, 247, 293, 315, 337};

// Size and text margin of the Custom skin.
inline constexpr int kCustomSkinWidth = 130;
inline constexpr int kCustomSkinHeight = 110;
inline constexpr int kCustomSkinTextMargin = 28;

// The look of one skin picture: a body (ellipse or rectangle) with a tail
// towards the angle whose tip lies in the picture's corner quarter, so that
// drawing the skin scaled keeps the tail whole.
struct TKBalloonSkinLook {
    int width = kCustomSkinWidth;
    int height = kCustomSkinHeight;
    // Distance of the body from the picture's edges, room for the tail.
    int inset = 14;
    int angle = 315;
    bool ellipse = true;
    QRgb bodyColor = 0xFFFFFF00;
    QRgb borderColor = 0xFF000000;
    int borderWidth = 4;
    // Rectangles only.
    bool rounded = true;
    bool bevel = true;
    bool shadow = true;
};

// Paints the skin on transparent white.
QImage paintBalloonSkin(const TKBalloonSkinLook& look);

// The Custom skin, 130 x 110, from its eight numbers: the snapped angle;
// shape 0 rectangle, else ellipse; body colour 0xRRGGBB; border width;
// border colour 0xRRGGBB; rounded corners, bevel and shadow as 0 or 1. Its
// text area lies 28 pixels inside every edge.
QImage renderCustomBalloonSkin(const std::array<int64_t, 8>& request);

} // namespace sc
