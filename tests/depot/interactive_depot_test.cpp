// SPDX-License-Identifier: GPL-3.0-or-later
// The generated pictures of buttons and the effect movies of click zones
// in the data folder.
#include "depot_test_support.h"
#include "flash/swf_parser.h"
#include "status_assert.h"

#include <QImage>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Both tests read files straight from the built depot and share no state: the first decodes
// pictures with QImage, the second parses movies without playing them.
TEST(DepotContent, ButtonStylesHaveThreeStatesWithMarginMarkersAndTheGlyphs) {
    const fs::path root = test::builtDepot() / "Objects" / "Buttons";
    for (const char* style : {"Outlined", "Soft"})
        for (const char* colour : {"Red", "Blue", "Green", "Gray"}) {
            // Reset for each colour, so the three states of one button must agree in size while
            // other colours and styles may differ.
            QSize size;
            for (const char* state : {" up", " over", " down"}) {
                const fs::path file = root / style / colour / (std::string(style) + state + ".png");
                const QImage picture(QString::fromStdString(file.string()));
                // A missing or undecodable picture ends the whole test here, glyph checks
                // included.
                ASSERT_FALSE(picture.isNull()) << file;
                // Still empty only for " up", whose size the other two states must then match.
                if (size.isEmpty())
                    size = picture.size();
                EXPECT_EQ(picture.size(), size) << file;
                // The two magenta markers of the text margins.
                int markers = 0;
                // The mask drops alpha, so 0xFFFF00FF counts as 0xFF00FF; any stray magenta pixel
                // would break the count of two.
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        markers += (picture.pixel(x, y) & 0xFFFFFFu) == 0xFF00FFu;
                EXPECT_EQ(markers, 2) << file;
            }
        }
    for (const char* glyph : {"arrow glyph left", "arrow glyph right", "arrow glyph top",
                              "arrow glyph bottom", "check glyph center"})
        EXPECT_FALSE(QImage(QString::fromStdString(
                                (root / "Glyphs" / (std::string(glyph) + ".png")).string()))
                         .isNull())
            << glyph;
}

TEST(DepotContent, EffectMoviesComeInTheThreeSwatchColours) {
    for (const char* effect : {"ripple", "glow"})
        for (const char* colour : {"Green", "Red", "Yellow"}) {
            // The percent sign is literal, as in "ripple%Green.swf".
            const std::string name = std::string(effect) + "%" + colour + ".swf";
            // A fresh parser per movie keeps values of the previous one out of the checks.
            TKP_Parser p;
            ASSERT_TRUE(test::isOk(p.loadFromFile(test::builtDepot() / "Effects" / name))) << name;
            EXPECT_EQ(p.frameCount(), 15) << name;
            EXPECT_EQ(p.getWidth(), 100) << name;
        }
}

} // namespace
} // namespace sc
