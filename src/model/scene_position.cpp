// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/scene_position.h"

#include "model/object_base.h"
#include "model/slide.h"

namespace sc {

// Saves a scene's frame and open event as a plain value and closes the event, then later puts both
// back, looking the event's owner up again by id among the scene's layers.
TKScenePosition TKScenePosition::leave(TKSlide& slide) {
    TKScenePosition saved;
    saved.frame = slide.currentFrame();
    if (slide.eventKind() != 0 && slide.eventOwner()) {
        saved.eventOwner = slide.eventOwner()->id();
        saved.eventKind = slide.eventKind();
        slide.setEventOwner(nullptr);
        slide.setEventKind(0);
    }
    return saved;
}

TKBase* TKScenePosition::restore(TKSlide& slide) const {
    slide.setCurrentFrame(frame);
    // Zero means no event was open when the position was taken, so only the frame comes back.
    if (eventKind == 0)
        return nullptr;
    for (int i = 0; i < slide.layers().count(); ++i)
        if (TKBase* o = slide.layers().getItem(i); o->id() == eventOwner) {
            slide.setEventOwner(o);
            slide.setEventKind(eventKind);
            return o;
        }
    return nullptr;
}

} // namespace sc
