// SPDX-License-Identifier: GPL-3.0-or-later
// The spoken text of a balloon: its clip, when it plays and the pause it needs.
#include "objects/balloon.h"

#include "objects/spoken_text.h"

namespace sc {

namespace fs = std::filesystem;

// ---- Speech ---------------------------------------------------------------------------------

fs::path TKBalloon::getSpeechFileName() const {
    return objectSpeechFile(*this);
}

bool TKBalloon::hasSpeech() const {
    return objectHasSpeech(*this);
}

bool TKBalloon::generateSpeech(const TTSEnvironment& env) {
    m_speechFrames = 0;
    return speakObjectText(*this, m_text, env);
}

int32_t TKBalloon::getSpeechStartFrame() const {
    return objectSpeechStartFrame(*this);
}

int32_t TKBalloon::getSpeechFrameCount() const {
    return objectSpeechFrameCount(*this, m_speechFrames);
}

int32_t TKBalloon::getPauseFrame() const {
    return objectPauseFrame(*this);
}

bool TKBalloon::speechOutlastsPause() const {
    return hasSpeech() &&
           int64_t(getPauseFrame()) < int64_t(getSpeechStartFrame()) + getSpeechFrameCount();
}

bool TKBalloon::needsSpeechPause() const {
    if (!hasSpeech() || m_button.clickToContinue)
        return false;
    return objectNeedsSpeechPause(*this, speechOutlastsPause());
}

void TKBalloon::convertOldSpeech() {
    convertOldObjectSpeech(*this);
}

} // namespace sc
