// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen_cursor.h"

#include "platform/desktop_session.h"

namespace sc {

namespace {

// Chooses the process's one source of pointer images and supplies a fallback that reports no
// image, so users of screenCursor() need no null check.
class NoneScreenCursor final : public ScreenCursor {
public:
    bool currentCursor(CursorImage&) override { return false; }
    bool standardCursor(StandardCursor, CursorImage&) override { return false; }
};

} // namespace

std::unique_ptr<ScreenCursor> makeNoneScreenCursor() {
    return std::make_unique<NoneScreenCursor>();
}

ScreenCursor& screenCursor() {
    // A local static is initialised once even when threads arrive together, so the choice made at
    // first use holds until exit.
    static const std::unique_ptr<ScreenCursor> instance = []() -> std::unique_ptr<ScreenCursor> {
        if (isWaylandSession())
            return makeScreenShareCursor();
        std::unique_ptr<ScreenCursor> x11 = makeX11ScreenCursor();
        return x11 ? std::move(x11) : makeNoneScreenCursor();
    }();
    return *instance;
}

} // namespace sc
