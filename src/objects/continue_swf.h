// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/continue_button.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

namespace sc {

class FDTSprite;
class TKBase;
class TKMovie;

// The continue sprite of a balloon or note in the movie, class
// "sccontinuebtn". Attached: the button picture at (x, y) relative to the
// object's centre and the frame label attachLabel. As a band: a fill and a
// roll-over rectangle across the movie width, the message picture (the
// object's plain text or the caption) and the band label with the band
// height and mode - 1. Answers the sprite's id.
uint16_t defineContinueSprite(TKMovie& movie, const TKContinueSettings& settings,
                              const QImage& button, int64_t x, int64_t y,
                              const std::string& attachLabel, const std::string& plainText,
                              int movieWidth, int bandHeight);

// The picture characters of a balloon or note, centred on its origin:
// without the continue button the layer picture; with it the body picture
// (drawBody) and the continue sprite, whose id goes to continueSpriteId
// (0 without). button answers the attached button's picture and its
// top-left in a body of w x h. Answers the picture's character id.
uint16_t defineContinueObjectPictures(
    const TKBase& object, TKMovie& movie, const TKContinueSettings& settings,
    const QImage& layerPicture, const std::function<void(QImage& body)>& drawBody,
    const std::function<QImage(int w, int h, int& x, int& y)>& button, const std::string& plainText,
    int bandHeight, uint16_t& continueSpriteId);

// The frame plan's entry at the object's pause frame: the movie waits
// there for the click. Answers its index, -1 when it lies outside the plan.
int64_t planContinuePause(TKBase& object, int32_t pauseFrame);

// Places the continue sprite at depth + 1 in frame i when it is the pause
// entry's frame: attached at the object's centre (in the background sprite
// for an attached object), or the band just above or below the stage.
void placeContinueSprite(const TKBase& object, const TKContinueSettings& settings,
                         uint16_t spriteId, int64_t planIndex, int frameIndex, int bandHeight,
                         FDTSprite& screenSprite, FDTSprite& backgroundSprite);

} // namespace sc
