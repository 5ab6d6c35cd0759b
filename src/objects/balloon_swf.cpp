// SPDX-License-Identifier: GPL-3.0-or-later
// A balloon in the movie: its picture, continue button and speech sprites.
#include "objects/balloon.h"

#include "common/rich_text.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/movie_build_state.h"
#include "objects/continue_swf.h"
#include "objects/swf_placing.h"

#include <algorithm>
#include <memory>

namespace sc {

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
        int x = 0, y = 0;
        QImage button;
        if (m_button.buttonMode == kContinueAttach)
            button = continueButtonPicture(body.width(), x, y, body.height(), false);
        m_continueSpriteId =
            defineContinueSprite(movie, m_button, button, int64_t(x) - halfW, int64_t(y) - halfH,
                                 getSwfLabel(1, 1) + "1,0,0", getRTFPlainText(m_text),
                                 scene().movieWidth(), getContinueButtonHeight());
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
    if (m_button.clickToContinue && !(build && build->recordingPreview))
        m_continuePlanIndex = planContinuePause(*this, getPauseFrame());
}

void TKBalloon::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                              FDTSprite& backgroundSprite) {
    TKBase::writeSwfFrame(movie, frameIndex, screenSprite, backgroundSprite);
    const int64_t i = frameIndex;
    if (m_speechSpriteId != 0 && i >= 0 && getSpeechStartFrame() == i + 1)
        screenSprite.addObject(
            placeNewCharacter(uint16_t(swfDepth() + 2), uint16_t(m_speechSpriteId), std::nullopt));
    placeContinueSprite(*this, m_button, m_continueSpriteId, m_continuePlanIndex, frameIndex,
                        getContinueButtonHeight(), screenSprite, backgroundSprite);
}

} // namespace sc
