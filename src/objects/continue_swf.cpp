// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/continue_swf.h"

#include "common/rich_text.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_sprite.h"
#include "model/object_base.h"
#include "objects/swf_placing.h"

#include <memory>

namespace sc {

// Puts the click-to-continue control into an exported movie: it defines the pictures and the
// sprite, marks the frame where the movie waits and places the sprite in that frame.
// defineContinueObjectPictures calls defineContinueSprite and hands out the sprite id, and
// planContinuePause answers a plan index. placeContinueSprite needs both results, so it runs last,
// and an id of 0 or a negative index makes it do nothing. Sprite contents are laid out around the
// sprite's own origin, which placing then moves to the object's centre or the band's middle.
uint16_t defineContinueSprite(TKMovie& movie, const TKContinueSettings& s, const QImage& button,
                              int64_t x, int64_t y, const std::string& attachLabel,
                              const std::string& plainText, int movieWidth, int bandHeight) {
    auto sprite = std::make_unique<FDTSprite>(movie);
    if (s.buttonMode == kContinueAttach) {
        const uint16_t buttonId = movie.addBitmap32(button, 0, 0, false);
        // An id of 0 means there is no picture to place; the sprite still gets its label.
        if (buttonId != 0)
            sprite->addObject(placeNewCharacter(1, buttonId, pixelTranslation(x, y)));
        sprite->addObject(std::make_unique<FCTFrameLabel>(attachLabel));
    } else {
        const int Wm = movieWidth;
        const int H = bandHeight;
        // Centred on the origin: 600 x 30 spans -300..300 and -15..15. placeContinueSprite relies
        // on this when it moves the band.
        const PixelRect band{-(Wm / 2), -(H / 2), Wm / 2, H / 2};
        const uint16_t fill = movie.addRectangleShape(band, 0, s.bandColor, s.bandAlpha, 0);
        sprite->addObject(placeNewCharacter(1, fill, FMatrix::identity()));
        const uint16_t rollover =
            movie.addRectangleShape(band, 0, s.bandRolloverColor, s.bandRolloverAlpha, 0);
        sprite->addObject(placeNewCharacter(2, rollover, FMatrix::identity()));
        const std::string message = s.buttonUsesText ? plainText : s.buttonCaption;
        QImage picture;
        drawPauseBand(message, s.buttonFontName, s.buttonFontSize, s.buttonTextColor,
                      s.buttonFontStyle, Wm, H, picture);
        // Offsets come from the picture itself, as drawPauseBand may have clamped the size. Depth
        // 3 keeps the message above both rectangles.
        const uint16_t messageId =
            movie.addBitmap32(picture, -(picture.width() / 2), -(picture.height() / 2), false);
        if (messageId != 0)
            sprite->addObject(placeNewCharacter(3, messageId, FMatrix::identity()));
        // The last number is 0 for the top band and 1 for the bottom one.
        sprite->addObject(
            std::make_unique<FCTFrameLabel>("0,0,0,0,1000000,1000000,0," + std::to_string(H) + "," +
                                            std::to_string(int(s.buttonMode) - 1) + ","));
    }
    sprite->addObject(std::make_unique<FCTShowFrame>());
    // The id is taken before the move, after which sprite is null.
    const uint16_t spriteId = sprite->characterId();
    movie.addObject(std::move(sprite));
    movie.addObject(std::make_unique<FCTSymbolClass>(spriteId, "sccontinuebtn"));
    return spriteId;
}

uint16_t defineContinueObjectPictures(
    const TKBase& object, TKMovie& movie, const TKContinueSettings& s, const QImage& layerPicture,
    const std::function<void(QImage& body)>& drawBody,
    const std::function<QImage(int w, int h, int& x, int& y)>& button, const std::string& plainText,
    int bandHeight, uint16_t& continueSpriteId) {
    const int32_t halfW = roundToInt(double(object.swfWidth()) / 2);
    const int32_t halfH = roundToInt(double(object.swfHeight()) / 2);
    // Set first so that the early return also answers "no sprite".
    continueSpriteId = 0;
    if (!s.clickToContinue)
        return movie.addBitmap32(layerPicture, -halfW, -halfH, false);
    QImage body;
    drawBody(body);
    const uint16_t pictureId = movie.addBitmap32(body, -halfW, -halfH, false);
    int x = 0, y = 0;
    QImage picture;
    // In band modes picture stays null, and defineContinueSprite does not use it there.
    if (s.buttonMode == kContinueAttach)
        picture = button(body.width(), body.height(), x, y);
    // Turns a position from the body's top-left into one from its centre: with halfW = 100, x =
    // 140 becomes 40.
    continueSpriteId = defineContinueSprite(movie, s, picture, int64_t(x) - halfW,
                                            int64_t(y) - halfH, object.getSwfLabel(1, 1) + "1,0,0",
                                            plainText, object.scene().movieWidth(), bandHeight);
    return pictureId;
}

int64_t planContinuePause(TKBase& object, int32_t pauseFrame) {
    // The plan's first entry belongs to the frame after startFrame: start 10 and pause 15 give
    // index 4.
    const int64_t index = int64_t(pauseFrame) - object.startFrame() - 1;
    if (index < 0 || index >= int64_t(object.framePlan().size()))
        return -1;
    // A short object's pause frame can fall on its placing frame; that
    // entry keeps its action, or the object would never be placed.
    TKFramePlanEntry& entry = object.framePlan()[size_t(index)];
    if (entry.action == TKFramePlanEntry::kNothing)
        entry.action = TKFramePlanEntry::kContinuePause;
    // Answered even if the entry kept its own action, so the sprite is still placed in that frame.
    return index;
}

void placeContinueSprite(const TKBase& object, const TKContinueSettings& s, uint16_t spriteId,
                         int64_t planIndex, int frameIndex, int bandHeight, FDTSprite& screenSprite,
                         FDTSprite& backgroundSprite) {
    const int64_t i = frameIndex;
    if (i < int64_t(object.startFrame()) - 1 || i > int64_t(object.endFrame()) - 1)
        return;
    // frameIndex counts from 0 and startFrame from 1, so index 4 with start 10 matches i = 14,
    // which is frame 15, the pause frame.
    if (planIndex < 0 || i - object.startFrame() != planIndex || !s.clickToContinue ||
        spriteId == 0)
        return;
    const uint16_t depth = uint16_t(object.swfDepth() + 1);
    const int64_t Wm = object.scene().movieWidth();
    const int64_t Hm = object.scene().movieHeight();
    const int64_t H = bandHeight;
    switch (s.buttonMode) {
    case kContinueAttach: {
        FDTSprite& target = object.attached() ? backgroundSprite : screenSprite;
        target.addObject(placeNewCharacter(
            depth, spriteId, pixelTranslation(object.swfCenterX(), object.swfCenterY())));
        break;
    }
    case kContinueAlignBottom:
        // The origin is the band's middle: a stage 400 high and a band of 30 give y = 415,
        // covering 400..430.
        screenSprite.addObject(
            placeNewCharacter(depth, spriteId, pixelTranslation(Wm / 2, H / 2 + Hm)));
        break;
    // Takes the top band and any unknown mode, just as defineContinueSprite builds a band for all
    // but the attached mode. A height of 30 gives y = -15, covering -30..0.
    default:
        screenSprite.addObject(
            placeNewCharacter(depth, spriteId, pixelTranslation(Wm / 2, -(H / 2))));
        break;
    }
}

} // namespace sc
