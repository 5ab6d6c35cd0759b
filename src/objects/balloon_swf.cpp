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
    // There may be no build state; that counts as a normal build, not a preview.
    const TKMovieBuildState* build = movieBuild();
    const bool preview = build && build->recordingPreview;
    // The body and button are handed over as callbacks, so they can be drawn at the size the movie
    // asks for. Mind the order: the callback takes w, h, x, y, while continueButtonPicture takes h
    // after x and y.
    setSwfCharacterId(defineContinueObjectPictures(
        *this, movie, m_button, m_image, [this](QImage& body) { drawBody(body); },
        [this](int w, int h, int& x, int& y) { return continueButtonPicture(w, x, y, h, false); },
        getRTFPlainText(m_text), getContinueButtonHeight(), m_continueSpriteId));
    defineBaseSprite(movie, 1, 1);

    // 0 stands for no speech sprite, and the reset keeps an id from an earlier build out of this
    // movie. The id is held as 16 signed bits and cast back to unsigned when placed, so ids above
    // 32767 survive.
    m_speechSpriteId = 0;
    if (hasSpeech() && !preview)
        m_speechSpriteId =
            int16_t(movie.addMP3StreamSprite(getSpeechFileName(), needsSpeechPause()));
    return true;
}

void TKBalloon::buildFramePlan(TKMovie& movie, uint16_t firstDepth) {
    TKBase::buildFramePlan(movie, firstDepth);
    // Cleared on each plan, so that an index from an earlier plan is not used when the frames are
    // written. Recorded previews get no pause.
    m_continuePlanIndex = -1;
    const TKMovieBuildState* build = movieBuild();
    if (m_button.clickToContinue && !(build && build->recordingPreview))
        m_continuePlanIndex = planContinuePause(*this, getPauseFrame());
}

void TKBalloon::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                              FDTSprite& backgroundSprite) {
    TKBase::writeSwfFrame(movie, frameIndex, screenSprite, backgroundSprite);
    const int64_t i = frameIndex;
    // The frame index counts from 0 and the speech start from 1, so a start frame of 1 places the
    // sprite at index 0. It goes in two depths above the balloon's own.
    if (m_speechSpriteId != 0 && i >= 0 && getSpeechStartFrame() == i + 1)
        screenSprite.addObject(
            placeNewCharacter(uint16_t(swfDepth() + 2), uint16_t(m_speechSpriteId), std::nullopt));
    placeContinueSprite(*this, m_button, m_continueSpriteId, m_continuePlanIndex, frameIndex,
                        getContinueButtonHeight(), screenSprite, backgroundSprite);
}

} // namespace sc
