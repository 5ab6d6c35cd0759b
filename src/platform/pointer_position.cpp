// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pointer_position.h"

#include "platform/desktop_session.h"
#include "platform/pointer_tracker.h"
#include "platform/screen_share.h"

namespace sc {

// Asks the X server outside a Wayland session; inside one it tries the current screen share first,
// then the pointer tracker when there is no share or it has no answer.
bool pointerPosition(QPoint& point) {
    if (!isWaylandSession())
        return x11PointerPosition(point);
    if (const std::shared_ptr<ScreenShare> share = currentScreenShare()) {
        StreamCursorState state;
        if (share->pointer(state)) {
            point = state.position;
            return true;
        }
    }
    return pointerTracker().position(point);
}

} // namespace sc
