// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/edit_state.h"

#include "model/object_event.h"
#include "model/object_scene.h"

namespace sc {

// Holds the one fallback edit state, created on the first call and shared, and the test for an
// event timeline being shown.
TKEditState& headlessEditState() {
    static TKEditState state;
    return state;
}

bool TKObjectScene::isEditingEvent() const {
    const TKEditState& state = editState();
    // With the default answers (null owner, kind 0) this is false.
    return state.eventOwner() && state.eventKind() >= 1 && state.eventKind() <= kEventCount;
}

} // namespace sc
