// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pointer_position.h"
#include "platform/x11_display.h"

#include <X11/Xlib.h>

namespace sc {

// Asks the X server for the pointer relative to the root window, holding the shared display's lock
// meanwhile. The display is fetched once, so a null one makes all later calls answer false too.
bool x11PointerPosition(QPoint& point) {
    static const std::shared_ptr<X11Display> x = X11Display::shared();
    if (!x)
        return false;
    auto lock = x->lock();
    Display* dpy = x->display();
    Window rootReturn, child;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &rootReturn, &child, &rootX, &rootY, &winX,
                       &winY, &mask))
        return false;
    point = QPoint(rootX, rootY);
    return true;
}

} // namespace sc
