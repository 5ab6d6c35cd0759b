// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/scene_preview.h"

#include "model/slide.h"
#include "timeline/ui/timeline_frame.h"

namespace sc {

bool previewSceneOnCanvas(TKSceneTimeline& bound, TKSlide& slide) {
    auto* timeline = dynamic_cast<TKTimeline*>(&bound);
    if (!timeline)
        return false;
    if (timeline->playing()) {
        timeline->stop();
        return false;
    }
    if (slide.timeline() != timeline)
        slide.attachTimeline(*timeline);
    if (!timeline->active())
        return false;
    if (timeline->getSelStart() < 0 && timeline->getPlayhead() >= timeline->sceneLength())
        timeline->setPlayhead(1);
    timeline->play(0);
    return timeline->playing();
}

bool previewSceneOnCanvas(TKTimelineFrame& frame, TKSlide& slide) {
    return previewSceneOnCanvas(frame.timeline(), slide);
}

} // namespace sc
