// SPDX-License-Identifier: GPL-3.0-or-later
// A balloon in the movie: its picture, continue button and speech sprites.
#include "objects/balloon.h"

#include "common/rich_text.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/movie_build_state.h"

#include <algorithm>
#include <memory>

namespace sc {

namespace fs = std::filesystem;

namespace {

// The translation to a point in pixels; each coordinate is clamped to the
// range of the twips field.
FMatrix translation(int64_t x, int64_t y) {
    auto twips = [](int64_t pixels) {
        return Twips(int32_t(std::clamp<int64_t>(wideTwips(pixels), INT32_MIN, INT32_MAX)));
    };
    return FMatrix::translation(twips(x), twips(y));
}

std::unique_ptr<FCTPlaceObject2> placeNew(uint16_t depth, uint16_t id,
                                          std::optional<FMatrix> matrix) {
    return std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id, matrix,
                                             std::nullopt, 0, std::string(), 0);
}

} // namespace

// ---- Movie output -----------------------------------------------------------------------------

bool TKBalloon::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                    FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    const int32_t halfW = roundToInt(double(swfWidth()) / 2);
    const int32_t halfH = roundToInt(double(swfHeight()) / 2);
    const TKMovieBuildState* build = movieBuild();
    const bool preview = build && build->recordingPreview;
    m_continueSpriteId = 0;

    if (!m_button.clickToContinue) {
        setSwfCharacterId(movie.addBitmap32(m_image, -halfW, -halfH, false));
    } else {
        QImage body;
        drawBody(body);
        setSwfCharacterId(movie.addBitmap32(body, -halfW, -halfH, false));
        auto sprite = std::make_unique<FDTSprite>(movie);
        if (m_button.buttonMode == kContinueAttach) {
            int x = 0, y = 0;
            const QImage button = continueButtonPicture(body.width(), x, y, body.height(), false);
            const uint16_t buttonId = movie.addBitmap32(button, 0, 0, false);
            if (buttonId != 0)
                sprite->addObject(
                    placeNew(1, buttonId, translation(int64_t(x) - halfW, int64_t(y) - halfH)));
            sprite->addObject(std::make_unique<FCTFrameLabel>(getSwfLabel(1, 1) + "1,0,0"));
        } else {
            const int Wm = scene().movieWidth();
            const int H = getContinueButtonHeight();
            const PixelRect band{-(Wm / 2), -(H / 2), Wm / 2, H / 2};
            const uint16_t fill =
                movie.addRectangleShape(band, 0, m_button.bandColor, m_button.bandAlpha, 0);
            sprite->addObject(placeNew(1, fill, FMatrix::identity()));
            const uint16_t rollover = movie.addRectangleShape(band, 0, m_button.bandRolloverColor,
                                                              m_button.bandRolloverAlpha, 0);
            sprite->addObject(placeNew(2, rollover, FMatrix::identity()));
            const std::string message =
                m_button.buttonUsesText ? getRTFPlainText(m_text) : m_button.buttonCaption;
            QImage picture;
            drawPauseBand(message, m_button.buttonFontName, m_button.buttonFontSize,
                          m_button.buttonTextColor, m_button.buttonFontStyle, Wm, H, picture);
            const uint16_t messageId =
                movie.addBitmap32(picture, -(picture.width() / 2), -(picture.height() / 2), false);
            if (messageId != 0)
                sprite->addObject(placeNew(3, messageId, FMatrix::identity()));
            sprite->addObject(std::make_unique<FCTFrameLabel>(
                "0,0,0,0,1000000,1000000,0," + std::to_string(H) + "," +
                std::to_string(int(m_button.buttonMode) - 1) + ","));
        }
        sprite->addObject(std::make_unique<FCTShowFrame>());
        const uint16_t spriteId = sprite->characterId();
        movie.addObject(std::move(sprite));
        m_continueSpriteId = spriteId;
        movie.addObject(std::make_unique<FCTSymbolClass>(spriteId, "sccontinuebtn"));
    }

    defineBaseSprite(movie, 1, 1);

    m_speechSpriteId = 0;
    if (hasSpeech() && !preview)
        m_speechSpriteId =
            int16_t(movie.addMP3StreamSprite(getSpeechFileName(), needsSpeechPause()));
    return true;
}

void TKBalloon::buildFramePlan(TKMovie& movie, uint16_t firstDepth) {
    TKBase::buildFramePlan(movie, firstDepth);
    m_continuePlanIndex = -1;
    const TKMovieBuildState* build = movieBuild();
    if (!m_button.clickToContinue || (build && build->recordingPreview))
        return;
    const int64_t index = int64_t(getPauseFrame()) - m_startFrame - 1;
    if (index < 0 || index >= int64_t(framePlan().size()))
        return;
    m_continuePlanIndex = index;
    // A short balloon's pause frame can fall on its placing frame; that
    // entry keeps its action, or the balloon would never be placed.
    TKFramePlanEntry& entry = framePlan()[size_t(index)];
    if (entry.action == TKFramePlanEntry::kNothing)
        entry.action = TKFramePlanEntry::kContinuePause;
}

void TKBalloon::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                              FDTSprite& backgroundSprite) {
    TKBase::writeSwfFrame(movie, frameIndex, screenSprite, backgroundSprite);
    const int64_t i = frameIndex;
    if (m_speechSpriteId != 0 && i >= 0 && getSpeechStartFrame() == i + 1)
        screenSprite.addObject(
            placeNew(uint16_t(swfDepth() + 2), uint16_t(m_speechSpriteId), std::nullopt));

    if (i < int64_t(m_startFrame) - 1 || i > int64_t(m_endFrame) - 1)
        return;
    if (m_continuePlanIndex < 0 || i - m_startFrame != m_continuePlanIndex ||
        !m_button.clickToContinue || m_continueSpriteId == 0)
        return;
    const uint16_t depth = uint16_t(swfDepth() + 1);
    const int64_t Wm = scene().movieWidth();
    const int64_t Hm = scene().movieHeight();
    const int64_t H = getContinueButtonHeight();
    switch (m_button.buttonMode) {
    case kContinueAttach: {
        FDTSprite& target = m_attached ? backgroundSprite : screenSprite;
        target.addObject(
            placeNew(depth, m_continueSpriteId, translation(swfCenterX(), swfCenterY())));
        break;
    }
    case kContinueAlignBottom:
        screenSprite.addObject(
            placeNew(depth, m_continueSpriteId, translation(Wm / 2, H / 2 + Hm)));
        break;
    default:
        screenSprite.addObject(placeNew(depth, m_continueSpriteId, translation(Wm / 2, -(H / 2))));
        break;
    }
}

} // namespace sc
