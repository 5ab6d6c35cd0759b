// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/colour_utils.h"

#include <gtest/gtest.h>

using namespace sc;

// Checks the conversions between TColor values, their names or $ hex text, 32-bit ARGB numbers and
// HTML or plain hex strings. A TColor keeps red in its low byte and blue in its third, so 0x0000FF
// is red, while the ARGB, HTML and plain hex forms put red first. A value such as 0xFF00000F
// stands for a system colour, which colorToArgb and colorToHtml resolve through a shared resolver
// function; a test that installs one sets nullptr again before it ends, so that later tests start
// without it.
TEST(ColourUtils, TextToColor) {
    struct Case {
        const char* text;
        bool ok;
        TColor colour;
    } cases[] = {
        {"Red", true, TColor(0x0000FF)},
        {"red", true, TColor(0x0000FF)},
        {"Green", true, TColor(0x008000)},
        {"MoneyGreen", true, TColor(0xC0DCC0)},
        {"BtnFace", true, TColor(0xFF00000F)},
        {"None", true, clNone},
        {"$00FF8000", true, TColor(0x00FF8000)},
        {"$ff", true, TColor(0xFF)},
        {"$FFFFFFFF", true, TColor(0xFFFFFFFF)},
        {"clRed", false, TColor()},
        {"Nothing", false, TColor()},
        {"", false, TColor()},
        {"$", false, TColor()},
        {"$GG", false, TColor()},
        {"$123456789", false, TColor()},
        {"12$", false, TColor()},
    };
    for (const Case& c : cases) {
        // The odd start value shows that a failed parse leaves the output argument untouched.
        TColor colour(0xDEADBEEF);
        EXPECT_EQ(textToColor(c.text, colour), c.ok) << c.text;
        EXPECT_EQ(colour, c.ok ? c.colour : TColor(0xDEADBEEF)) << c.text;
    }
}

TEST(ColourUtils, ColorToTextRoundTrips) {
    EXPECT_EQ(colorToText(TColor(0x0000FF)), "Red");
    EXPECT_EQ(colorToText(TColor(0xFF00000F)), "BtnFace");
    EXPECT_EQ(colorToText(TColor(0x00FF8000)), "$00FF8000");
    EXPECT_EQ(colorToText(TColor(0x00C0C0C0)), "Silver");
    for (TColor c : {TColor(0x123456), TColor(0xFF000005), clNone, clDefault, TColor(0x808080)}) {
        TColor back;
        ASSERT_TRUE(textToColor(colorToText(c), back)) << colorToText(c);
        EXPECT_EQ(back, c);
    }
}

TEST(ColourUtils, ArgbSwapsRedAndBlueAndResolvesSystemColours) {
    // The value holds blue 00, green FF and red FF; alpha 80 is 0x50 and goes into the top byte.
    EXPECT_EQ(colorToArgb(TColor(0x00FFFF), 80), 0x50FFFF00u) << "yellow";
    EXPECT_EQ(colorToArgb(rgbColor(1, 2, 3)), 0xFF010203u);
    EXPECT_EQ(colorToArgb(clRed, 300), 0xFFFF0000u) << "alpha clamped";
    EXPECT_EQ(colorToArgb(clBlue, -5), 0x000000FFu);
    EXPECT_EQ(argbToColor(0x80102030u), rgbColor(0x10, 0x20, 0x30));
    // Index 15 is the low byte, 0x0F, of clBtnFace.
    setSystemColorResolver([](int index) { return index == 15 ? rgbColor(1, 2, 3) : clBlack; });
    EXPECT_EQ(colorToArgb(clBtnFace), 0xFF010203u);
    setSystemColorResolver(nullptr);
}

TEST(ColourUtils, HtmlAndHex) {
    EXPECT_EQ(colorToHtml(TColor(0x0080FF)), "#ff8000");
    // With no resolver installed a built-in colour is used, so the result does not depend on a
    // desktop.
    EXPECT_EQ(colorToHtml(clBtnFace), "#f0f0f0");
    setSystemColorResolver([](int index) { return index == 15 ? rgbColor(1, 2, 3) : clBlack; });
    EXPECT_EQ(colorToHtml(clBtnFace), "#010203");
    setSystemColorResolver(nullptr);

    EXPECT_EQ(colorToHex(TColor(0x0080FF)), "FF8000");
    // The three low bytes are taken as they stand: red 0F, green 00, blue 00.
    EXPECT_EQ(colorToHex(clBtnFace), "0F0000"); // system colours are not resolved

    const auto c = hexToColor("FF8000");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(redOf(*c), 255);
    EXPECT_EQ(greenOf(*c), 128);
    EXPECT_EQ(blueOf(*c), 0);
    EXPECT_EQ(hexToColor("00ff7f"), rgbColor(0, 255, 127));
    EXPECT_FALSE(hexToColor("FF80").has_value());
    EXPECT_FALSE(hexToColor("GG0000").has_value());
    EXPECT_EQ(hexToColor(colorToHex(TColor(0x00123456))), TColor(0x00123456u));
}
