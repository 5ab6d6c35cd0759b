// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11_display.h"

#include <X11/Xlib.h>
#include <atomic>

namespace sc {

namespace {

std::atomic<Display*> g_ourDisplay{nullptr};
std::atomic<bool> g_errorSeen{false};
XErrorHandler g_previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
    if (display == g_ourDisplay.load()) {
        g_errorSeen = true;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

} // namespace

std::shared_ptr<X11Display> X11Display::shared() {
    static const std::shared_ptr<X11Display> instance = []() -> std::shared_ptr<X11Display> {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return nullptr;
        g_ourDisplay = display;
        g_previousHandler = XSetErrorHandler(onXError);
        return std::shared_ptr<X11Display>(new X11Display(display));
    }();
    return instance;
}

X11Display::~X11Display() {
    // The handler stays installed: other displays are passed on to the
    // previous one, and this one is gone.
    g_ourDisplay = nullptr;
    XCloseDisplay(m_display);
}

bool X11Display::syncAndCheckError() {
    XSync(m_display, False);
    return g_errorSeen.exchange(false);
}

} // namespace sc
