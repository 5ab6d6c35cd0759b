// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/desktop_commands.h"

#include "platform/window_list.h"

#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

namespace sc {

namespace {

// A client message to the root window, as EWMH asks for window manager
// requests.
bool sendRootMessage(const char* atomName, Window window, long data0, long data1) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, atomName, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = data0;
    ev.xclient.data.l[1] = data1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

} // namespace

bool showDesktop() {
    return sendRootMessage("_NET_SHOWING_DESKTOP", 0, 1, 0);
}

bool activateDesktopWindow(NativeWindow window) {
    // Source 2: a pager-like request that the window manager honours.
    return window != 0 && sendRootMessage("_NET_ACTIVE_WINDOW", Window(window), 2, CurrentTime);
}

bool activateWindowAt(QPoint point, NativeWindow ownWindow) {
    WindowList& windows = windowList();
    const int64_t self = int64_t(getpid());
    const std::vector<NativeWindow> stack = windows.topLevelWindows();
    // From the top of the stack: the first application window there.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        WindowInfo info;
        if (*it == ownWindow || !windows.windowInfo(*it, info))
            continue;
        if (!info.visible || info.minimized || info.desktopShell || info.processId == self)
            continue;
        if (info.frame.contains(point))
            return activateDesktopWindow(*it);
    }
    return false;
}

} // namespace sc
