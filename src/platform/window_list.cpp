// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_list.h"

#include "platform/desktop_session.h"

namespace sc {

namespace {

// Picks the window list that the whole process shares and supplies the fallback that reports no
// windows. The choice is made in the first windowList() call and kept until the process ends.
class NoneWindowList final : public WindowList {
public:
    NativeWindow activeWindow() override { return 0; }
    std::vector<NativeWindow> topLevelWindows() override { return {}; }
    bool windowInfo(NativeWindow, WindowInfo&) override { return false; }
    bool windowFrameRect(NativeWindow, QRect&) override { return false; }
    NativeWindow windowAt(QPoint) override { return 0; }
    QRect workArea() override { return QRect(); }
};

} // namespace

std::unique_ptr<WindowList> makeNoneWindowList() {
    return std::make_unique<NoneWindowList>();
}

WindowList& windowList() {
    // Initialisation of a local static runs once, even when several threads make the first call
    // together.
    static const std::unique_ptr<WindowList> instance = []() -> std::unique_ptr<WindowList> {
        if (isWaylandSession())
            return makeNoneWindowList();
        std::unique_ptr<WindowList> x11 = makeX11WindowList();
        // The fallback keeps the pointer non-null for the dereference below.
        return x11 ? std::move(x11) : makeNoneWindowList();
    }();
    return *instance;
}

} // namespace sc
