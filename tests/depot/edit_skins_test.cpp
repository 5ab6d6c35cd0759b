// SPDX-License-Identifier: GPL-3.0-or-later
// The generated pictures of edit boxes in the data folder.
#include "depot_test_support.h"

#include <QImage>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Each style and colour has its skin with the two margin markers and a
// focus picture of the same size whose first pixel's colour stands for
// transparent around a ring; "transparent" is a style without pictures.
TEST(DepotContent, EditStylesHaveSkinsWithMarkersAndFocusPictures) {
    const fs::path root = test::builtDepot() / "Objects" / "Edits";
    for (const char* style : {"Classic", "Rounded"})
        for (const char* colour : {"Gray", "Blue", "Green"}) {
            const fs::path folder = root / style / colour;
            const QImage skin(
                QString::fromStdString((folder / (std::string(style) + ".png")).string()));
            const QImage focus(
                QString::fromStdString((folder / (std::string(style) + " focus.png")).string()));
            ASSERT_FALSE(skin.isNull()) << folder;
            ASSERT_FALSE(focus.isNull()) << folder;
            EXPECT_EQ(focus.size(), skin.size()) << folder;
            int markers = 0, key = 0;
            for (int y = 0; y < skin.height(); ++y)
                for (int x = 0; x < skin.width(); ++x) {
                    markers += (skin.pixel(x, y) & 0xFFFFFFu) == 0xFF00FFu;
                    key += focus.pixel(x, y) == focus.pixel(0, 0);
                }
            EXPECT_EQ(markers, 2) << folder;
            EXPECT_GT(key, skin.width() * skin.height() / 2) << "mostly keyed out: " << folder;
            EXPECT_NE(focus.pixel(0, 0), focus.pixel(1, 1)) << "the ring starts at the edge";
        }
    EXPECT_TRUE(fs::is_directory(root / "transparent"));
}

} // namespace
} // namespace sc
