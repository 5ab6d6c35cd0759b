// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

// What a scene asks of an object that speaks its text (balloons, notes and
// texts implement it): the speech on the timeline and the pause the movie
// makes for it.
class TKSpeechObject {
public:
    virtual ~TKSpeechObject() = default;
    virtual bool hasSpeech() const = 0;
    virtual int32_t getSpeechStartFrame() const = 0;
    virtual int32_t getSpeechFrameCount() const = 0;
    // end - OUT length - 1, at least start + IN length + 1 and at most end - 1.
    virtual int32_t getPauseFrame() const = 0;
    virtual bool speechOutlastsPause() const = 0;
    // The pause option of balloons and notes: the movie pauses at the pause
    // frame. Texts have none.
    virtual bool pauseEnabled() const { return false; }
};

} // namespace sc
