// SPDX-License-Identifier: GPL-3.0-or-later
// A button in the movie: twin "scbutton" sprites, the real DefineButton2
// "btn" in the one that follows the object and a 1 x 1 stand-in in the
// other, and the "scevent" pairs of the press and roll-over events.
#include "objects/button.h"

#include "common/bitmap.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "objects/interactive_swf.h"

#include <memory>

namespace sc {

namespace {

// Builds the button's two sprites side by side, so that they keep the same frames, names and
// depths. The labels and the "btn" characters go in before the first ShowFrame, the event sprites
// between the first and the second; the button stays on the display list in the second frame. The
// attached flag decides which sprite gets the real button. Both are handed to the movie before
// their ids are placed.
constexpr uint16_t kButtonDepth = 20;
constexpr uint16_t kPressDepth = 3;
constexpr uint16_t kRollOverDepth = 5;

void showFrames(FDTSprite& a, FDTSprite& b) {
    a.addObject(std::make_unique<FCTShowFrame>());
    b.addObject(std::make_unique<FCTShowFrame>());
}

} // namespace

bool TKButton::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                   FDTSprite& backgroundSprite) {
    const int32_t cx = swfCenterX();
    const int32_t cy = swfCenterY();
    // The twins have their origin at the button's centre, so the pictures start at minus half the
    // size: a 100 x 40 button begins at -50, -20.
    const int32_t halfW = roundToInt(double(swfWidth()) / 2);
    const int32_t halfH = roundToInt(double(swfHeight()) / 2);

    auto s1 = std::make_unique<FDTSprite>(movie);
    auto s2 = std::make_unique<FDTSprite>(movie);
    labelTwinSprites(*s1, *s2, getSwfLabel(1, 1), ",", "");

    QImage over, down;
    drawFace(over, kOver);
    drawFace(down, kDown);
    // The up face is the picture of the last render; over and down are drawn just above. The down
    // face fills the last two picture slots.
    const uint16_t button = movie.addImageButton(m_image, over, down, down, -halfW, -halfH, 1);
    QImage dot = newBitmap(1, 1);
    dot.fill(0x00FFFFFFu);
    const uint16_t standIn = movie.addImageButton(dot, dot, dot, dot, 0, 0, 1);
    placeCharacter(m_attached ? *s2 : *s1, kButtonDepth, button, FMatrix::identity(), "btn");
    placeCharacter(m_attached ? *s1 : *s2, kButtonDepth, standIn, FMatrix::identity(), "btn");
    showFrames(*s1, *s2);

    // Cancels the translation to the centre that the twins get below, so the event sprites stay in
    // scene coordinates: a centre of 200, 150 gives -200, -150. Widening first keeps the negation
    // from overflowing.
    const FMatrix back = pixelTranslation(-int64_t(cx), -int64_t(cy));
    placeEventSprites(*this, movie, *s1, *s2, kEventSuccess, kPressDepth, back);
    // The press pair is placed even without an event in use, the roll-over pair only when there is
    // one.
    if (eventInUse(*this, kEventRollOver))
        placeEventSprites(*this, movie, *s1, *s2, kEventRollOver, kRollOverDepth, back);
    showFrames(*s1, *s2);

    const auto ids = addTwinSprites(movie, std::move(s1), std::move(s2), "scbutton");
    placeFollowingTwin(*this, screenSprite, backgroundSprite, ids, pixelTranslation(cx, cy));
    return true;
}

} // namespace sc
