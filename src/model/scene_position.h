// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

class TKSlide;

// Where a scene's playhead stands: its frame and the event being edited, if
// any. Work that moves the playhead (a build, a render of the scene's steps)
// takes one before and puts it back after.
struct TKScenePosition {
    int32_t frame = 1;
    // The event owner by identity, so that a deleted owner is never reached.
    int32_t eventOwner = 0;
    int eventKind = 0;

    // Takes the scene's position and leaves its event, so that the scene's
    // own frames play.
    static TKScenePosition leave(TKSlide& slide);
    // Puts the frame back and re-enters the event when its owner is still
    // there; answers that owner, or nullptr.
    class TKBase* restore(TKSlide& slide) const;
};

} // namespace sc
