// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11_error_trap.h"

#include <X11/Xlib.h>
#include <mutex>

namespace sc {

namespace {

// Turns X protocol errors on one connection into a return code. The constructor takes the mutex
// and installs the handler, sync() collects the first error code and clears it, and the destructor
// puts the previous handler back before it unlocks. The globals serve one live trap at a time.
std::mutex g_trapMutex;
Display* g_trapped = nullptr;
int g_firstError = 0;
XErrorHandler g_previous = nullptr;

int onTrappedError(Display* display, XErrorEvent* event) {
    if (display == g_trapped) {
        if (g_firstError == 0)
            g_firstError = event->error_code;
        return 0;
    }
    return g_previous ? g_previous(display, event) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(_XDisplay* display) : m_display(display) {
    g_trapMutex.lock();
    // Requests sent before the trap must not count against it.
    XSync(m_display, False);
    g_trapped = m_display;
    g_firstError = 0;
    g_previous = XSetErrorHandler(onTrappedError);
}

X11ErrorTrap::~X11ErrorTrap() {
    // Errors of requests still under way must arrive while this handler is installed, or the
    // previous one would get them.
    XSync(m_display, False);
    XSetErrorHandler(g_previous);
    g_trapped = nullptr;
    g_previous = nullptr;
    g_trapMutex.unlock();
}

int X11ErrorTrap::sync() {
    XSync(m_display, False);
    const int code = g_firstError;
    g_firstError = 0;
    return code;
}

} // namespace sc
