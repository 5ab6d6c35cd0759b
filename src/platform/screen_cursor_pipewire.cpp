// SPDX-License-Identifier: GPL-3.0-or-later
// Pointer images in a Wayland session: the screen share's pointer data.
#include "platform/screen_cursor.h"
#include "platform/screen_share.h"

namespace sc {

namespace {

class ScreenShareCursor final : public ScreenCursor {
public:
    bool currentCursor(CursorImage& image) override {
        const std::shared_ptr<ScreenShare> share = currentScreenShare();
        StreamCursorState state;
        if (!share || !share->pointer(state) || !state.visible || state.image.width <= 0)
            return false;
        image = state.image;
        return true;
    }

    // The desktop hands over the image shown, never the theme's others.
    bool standardCursor(StandardCursor, CursorImage&) override { return false; }
};

} // namespace

std::unique_ptr<ScreenCursor> makeScreenShareCursor() {
    return std::make_unique<ScreenShareCursor>();
}

} // namespace sc
