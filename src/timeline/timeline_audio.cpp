// SPDX-License-Identifier: GPL-3.0-or-later
// What inserted time does to the audio clips on the object rows.
#include "model/audio_clip.h"
#include "timeline/timeline.h"

namespace sc {

void TKTimeline::insertSilenceInClips(int32_t frame, int32_t count) {
    if (count <= 1)
        return;
    for (const TObjectData& data : readItems()) {
        if (data.skip)
            continue;
        if (data.kind != kTimelineKindSceneClip && data.kind != kTimelineKindEventClip)
            continue;
        if (data.startFrame < frame && frame < data.endFrame)
            if (TKAudioClip* clip = timelineClip(data))
                (void)clip->insertSilence(frame - data.startFrame, count);
    }
}

} // namespace sc
