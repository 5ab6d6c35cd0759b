// SPDX-License-Identifier: GPL-3.0-or-later
// A scene with a blur area, an image and a hotkey played in the outside
// player: it plays without errors and shows the image at its place. (The
// recorded pictures are placed by the movie's runtime, which this movie does
// not hold; the blurred pictures are checked in the file itself.)
#include "common/frame_store.h"
#include "objects/blur.h"
#include "objects/hotkey.h"
#include "objects/image.h"
#include "objects_test_support.h"
#include "ruffle_check.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct PictureMovieTest : test::SceneFixture {};

TEST_F(PictureMovieTest, PlaysWithTheImageAtItsPlace) {
    SC_SKIP_WITHOUT_RUFFLE();
    owner.width = kWidth;
    owner.height = kHeight;
    // Grey with black and white columns two pixels wide in (200..280, 40..80).
    QImage picture = newBitmap(kWidth, kHeight);
    picture.fill(0xFF808080u);
    for (int y = 40; y < 80; ++y)
        for (int x = 200; x < 280; ++x)
            picture.setPixel(x, y, (x / 2) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    slide->frames().setFileName((dir / "work" / "3").string());
    ASSERT_TRUE(slide->frames().addFrame(picture, TKFrameRecord::kFormatRaw, 1.0));
    slide->frames().setLength(60);
    slide->setLength(60);

    TKBlur* blur = TKBase::construct<TKBlur>(*slide);
    blur->setRect({200, 40, 280, 80});
    blur->setRadiusIndex(2);
    TKImage* image = TKBase::construct<TKImage>(*slide);
    QImage green = newBitmap(40, 30);
    green.fill(0xFF00C000u);
    image->setPicture(green, false);
    // Centred 80 pixels left of and 40 below the stage's centre.
    image->setBounds({-100, 25, -60, 55});
    TKHotkey* hotkey = TKBase::construct<TKHotkey>(*slide);
    for (TKBase* o : std::initializer_list<TKBase*>{blur, image, hotkey}) {
        o->setStartFrame(1);
        o->setEndFrame(60);
        o->setTransition(kTransitionIn, kTransitionNone, 0, 0);
        o->setTransition(kTransitionOut, kTransitionNone, 0, 0);
    }
    const fs::path movie = dir / "pictures.swf";
    test::writeSceneMovie(*slide, kWidth, kHeight, movie);

    test::RuffleMovie m;
    m.swf = movie;
    const std::vector<std::pair<int, int>> points = {{80, 160}, {10, 10}};
    m.steps.append(test::waitFramesStep(10));
    m.steps.append(test::pixelsStep(points));
    const test::RuffleResult r = test::playInRuffle(m);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    const std::vector<uint32_t> px = r.pixels(1);
    ASSERT_EQ(px.size(), points.size());
    auto green8 = [](uint32_t c) { return int((c >> 8) & 0xFF); };
    auto red8 = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    EXPECT_NEAR(green8(px[0]), 0xC0, 20) << std::hex << px[0];
    EXPECT_LT(red8(px[0]), 30) << std::hex << px[0];
    // Elsewhere the dark stage.
    EXPECT_LT(green8(px[1]), 60) << std::hex << px[1];
}

} // namespace
} // namespace sc
