// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/scene_preview.h"

#include "timeline/scene_timeline_binding.h"
#include "timeline/ui/timeline_frame.h"

namespace sc {

// Toggles a run of the scene on the timeline and reports whether one has begun. The second
// overload passes its frame's timeline to the first.
bool previewSceneOnCanvas(TKSceneTimeline& bound, TKSceneTimelineBinding& scene) {
    auto* timeline = dynamic_cast<TKTimeline*>(&bound);
    if (!timeline)
        return false;
    if (timeline->playing()) {
        timeline->stop();
        return false;
    }
    if (scene.timeline() != timeline)
        scene.attach(*timeline);
    // Tested after the attach, since binding the scene can change it.
    if (!timeline->active())
        return false;
    if (timeline->getSelStart() < 0 && timeline->getPlayhead() >= timeline->sceneLength())
        timeline->setPlayhead(1);
    timeline->play(0);
    // Asks for the state because play may not have started a run.
    return timeline->playing();
}

bool previewSceneOnCanvas(TKTimelineFrame& frame, TKSceneTimelineBinding& scene) {
    return previewSceneOnCanvas(frame.timeline(), scene);
}

} // namespace sc
