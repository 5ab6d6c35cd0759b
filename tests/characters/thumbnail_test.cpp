// SPDX-License-Identifier: GPL-3.0-or-later
// The clip pictures the generator renders for the direction tabs' grids.
#include "characters/character_device.h"
#include "characters/character_thumbnail.h"
#include "opaque_box.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
namespace fs = std::filesystem;

namespace {

// Loads the small clip pictures through the thumbnail loader and judges them by the box around
// their opaque pixels. The first test walks the clip folders of two models and expects a picture
// beside every clip, with an upright figure near the middle. The second covers silhouettes, a
// missing picture and a name that climbs out of the folder. The models folder is a setting shared
// by the whole process, so each test sets it before loading.
const fs::path kCharacters = fs::path(SC_DEPOT_DIR) / "Characters";

using test::opaqueBox;

} // namespace

TEST(ClipPictures, EveryClipOfTheGridsHasAPictureOfTheStandingFigure) {
    setCharacterModelsFolder(kCharacters);
    for (const char* model : {"Amy", "Joey"}) {
        const fs::path states = kCharacters / model / "Animations" / "States" / "A";
        int clips = 0;
        for (const char* folder : {"Pose", "Mimic", "Actions"})
            for (const auto& entry : fs::recursive_directory_iterator(states / folder)) {
                if (entry.path().extension() != ".sc3da")
                    continue;
                ++clips;
                fs::path png = entry.path();
                png.replace_extension(".png");
                ASSERT_TRUE(fs::exists(png)) << png;
                // The loader wants the path below the animations folder, without extension and
                // with backslashes: States/A/Mimic/click.sc3da becomes States\A\Mimic\click.
                std::string clip = fs::relative(entry.path(), kCharacters / model / "Animations")
                                       .replace_extension()
                                       .string();
                std::replace(clip.begin(), clip.end(), '/', '\\');
                QImage picture(kClipThumbnailWidth, kClipThumbnailHeight,
                               QImage::Format_ARGB32_Premultiplied);
                ASSERT_TRUE(loadAnimationThumbnail(picture, model, clip)) << clip;
                EXPECT_EQ(picture.size(), QSize(70, 63)) << clip;
                const QRect box = opaqueBox(picture);
                // Upright, most of the cell's height, near its middle.
                EXPECT_GT(box.height(), 63 * 7 / 10) << clip;
                // The cell is 70 wide and 63 high, so a figure that fills it sideways or lies down
                // fails here, even if it is high enough.
                EXPECT_LT(box.width(), box.height()) << clip;
                EXPECT_NEAR(box.center().x(), 35, 10) << clip;
            }
        // Guards against a loop that found few clips or none and so had nothing to fail on.
        EXPECT_GE(clips, 10) << model;
    }
}

TEST(ClipPictures, SilhouettesAreBlackOrWhiteAndAMissingPictureStaysEmpty) {
    setCharacterModelsFolder(kCharacters);
    for (int kind : {1, 2}) {
        QImage picture(70, 63, QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(
            loadAnimationThumbnail(picture, "Amy", "States\\A\\Mimic\\click", -1, true, kind));
        const QRect box = opaqueBox(picture);
        ASSERT_FALSE(box.isEmpty());
        // The centre of the box is taken as a point on the figure. Kind 1 must be black there,
        // with lightness 0, and kind 2 white, with 255.
        const QColor c = QColor::fromRgba(picture.pixel(box.center()));
        EXPECT_EQ(c.lightness(), kind == 1 ? 0 : 255) << kind;
    }
    // No picture and no model made by the registry: nothing is drawn.
    test::TempDir empty;
    // From here on the folder holds no models, so the same clip that loaded above can no longer be
    // found.
    setCharacterModelsFolder(empty.path());
    QImage picture(70, 63, QImage::Format_ARGB32_Premultiplied);
    EXPECT_FALSE(loadAnimationThumbnail(picture, "Amy", "States\\A\\Mimic\\click"));
    EXPECT_TRUE(opaqueBox(picture).isEmpty());
    // Names leave the animations folder only to fail.
    EXPECT_TRUE(
        animationThumbnailFile(kCharacters / "Amy" / "Animations", "..\\..\\Joey\\x").empty());
    // Put back for tests that run later in this process; the temporary folder is deleted when this
    // test ends.
    setCharacterModelsFolder(kCharacters);
}
