// SPDX-License-Identifier: GPL-3.0-or-later
// The spoken text of a balloon: its clip, when it plays and the pause it needs.
#include "objects/balloon.h"

#include "objects/spoken_text.h"

namespace sc {

namespace fs = std::filesystem;

// ---- Speech ---------------------------------------------------------------------------------

bool TKBalloon::needsSpeechPause() const {
    if (!hasSpeech() || m_button.clickToContinue)
        return false;
    return objectNeedsSpeechPause(*this, speechOutlastsPause());
}

void TKBalloon::convertOldSpeech() {
    convertOldObjectSpeech(*this);
}

} // namespace sc
