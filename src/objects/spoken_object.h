// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/object_speech.h"
#include "objects/spoken_text.h"

#include <cstdint>
#include <filesystem>

namespace sc {

// The spoken version of an Owner's text() (balloons, notes, texts): its
// clip in the working folder and where it plays, with the clip's length
// measured once (m_speechFrames, 0 = not yet measured).
template <class Owner> class TKSpokenTextObject : public TKSpeechObject {
public:
    // Scene number, the kind's letter, number and ".mp3" in the working folder.
    std::filesystem::path getSpeechFileName() const { return objectSpeechFile(owner()); }
    bool hasSpeech() const override { return objectHasSpeech(owner()); }
    // Speaks the plain text into the speech file; an empty text deletes it.
    // True when a new speech file was made; a failure keeps the old file.
    bool generateSpeech(const TTSEnvironment& env = {}) {
        m_speechFrames = 0;
        return speakObjectText(owner(), owner().text(), env);
    }
    int32_t getSpeechStartFrame() const override { return objectSpeechStartFrame(owner()); }
    int32_t getSpeechFrameCount() const override {
        return objectSpeechFrameCount(owner(), m_speechFrames);
    }
    int32_t getPauseFrame() const override { return objectPauseFrame(owner()); }
    bool speechOutlastsPause() const override {
        return hasSpeech() &&
               int64_t(getPauseFrame()) < int64_t(getSpeechStartFrame()) + getSpeechFrameCount();
    }
    void resetSpeechFrames() { m_speechFrames = 0; }

protected:
    mutable int32_t m_speechFrames = 0;

private:
    const Owner& owner() const { return static_cast<const Owner&>(*this); }
    Owner& owner() { return static_cast<Owner&>(*this); }
};

} // namespace sc
