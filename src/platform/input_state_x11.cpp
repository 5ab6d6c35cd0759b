// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input_state.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <thread>

namespace sc {

namespace {

// Reads a 32-bit property holding one value; 0 when it is missing.
unsigned long readCardinal(Display* dpy, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Asks for one 32-bit unit. A property of another type comes back with no items, so it reads
    // as 0 like a missing one.
    if (XGetWindowProperty(dpy, window, property, 0, 1, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits, hence
        // the cast.
        if (format == 32 && count >= 1)
            value = reinterpret_cast<unsigned long*>(data)[0];
        XFree(data);
    }
    return value;
}

// Works on the X connection shared with other code, so each method holds its lock while it talks
// to the server.
class X11InputState final : public InputState {
public:
    explicit X11InputState(std::shared_ptr<X11Display> x) : m_x(std::move(x)) {}

    bool isMouseButtonDown() override {
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        Window root = DefaultRootWindow(dpy), rootReturn, child;
        int rootX, rootY, x, y;
        unsigned int mask = 0;
        // False means the pointer is on another screen of the display; no button is reported then.
        if (!XQueryPointer(dpy, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
            return false;
        return (mask & (Button1Mask | Button3Mask)) != 0;
    }

    bool isCursorOverWindow(NativeWindow window) override {
        if (window == 0)
            return false;
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        Window current = DefaultRootWindow(dpy);
        // Every window lies inside the root, so the pointer is over it wherever it is.
        if (current == window)
            return true;
        // The windows from the root down to the one under the pointer are
        // exactly the ancestors of that window.
        for (int depth = 0; depth < 64; ++depth) {
            Window rootReturn, child = None;
            int rootX, rootY, x, y;
            unsigned int mask;
            // Each query names the child of current that holds the pointer, one level further
            // down; None means the bottom is reached. The depth limit bounds the walk.
            if (!XQueryPointer(dpy, current, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) ||
                child == None)
                break;
            if (child == window)
                return true;
            current = child;
        }
        // A window can vanish between two queries. Its error is collected here and not left for
        // the next user of the shared connection.
        m_x->syncAndCheckError();
        return false;
    }

    // Sends the request under one lock, then polls for its effect. It can block the caller for
    // about a quarter of a second (25 tries, 10 ms apart).
    bool forceForegroundWindow(NativeWindow window) override {
        if (window == 0)
            return false;
        bool viaWindowManager;
        {
            auto lock = m_x->lock();
            Display* dpy = m_x->display();
            Window root = DefaultRootWindow(dpy);
            const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
            const Atom wmCheck = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
            const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
            // The first value of WM_STATE is the window's state; mapping an iconic window asks the
            // window manager to restore it.
            if (readCardinal(dpy, window, wmState, wmState) == IconicState)
                XMapWindow(dpy, window);
            // A window manager that follows EWMH puts this property on the root window, so 0 means
            // that none is there to take the request.
            viaWindowManager = readCardinal(dpy, root, wmCheck, XA_WINDOW) != 0;
            if (viaWindowManager) {
                if (readCardinal(dpy, root, active, XA_WINDOW) == window)
                    return true;
                // Source 2 (a pager) asks the window manager to honour the
                // request even though another application is active.
                XEvent ev{};
                ev.xclient.type = ClientMessage;
                ev.xclient.window = window;
                ev.xclient.message_type = active;
                ev.xclient.format = 32;
                ev.xclient.data.l[0] = 2;
                ev.xclient.data.l[1] = CurrentTime;
                // EWMH wants the message sent to the root window with these two masks, which is
                // how it reaches the window manager.
                XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                           &ev);
                XRaiseWindow(dpy, window);
            } else {
                XRaiseWindow(dpy, window);
                // With no such window manager the focus is set directly, and the loop below asks
                // for the focus instead of _NET_ACTIVE_WINDOW.
                XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
            }
            // An error here means the window is gone or cannot take the focus.
            if (m_x->syncAndCheckError())
                return false;
        }
        // The window manager acts asynchronously: wait a little for it.
        for (int attempt = 0; attempt < 25; ++attempt) {
            {
                // Taken anew for each try and released before the sleep, so that others can use
                // the connection meanwhile.
                auto lock = m_x->lock();
                Display* dpy = m_x->display();
                if (viaWindowManager) {
                    const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
                    if (readCardinal(dpy, DefaultRootWindow(dpy), active, XA_WINDOW) == window)
                        return true;
                } else {
                    Window focus = None;
                    int revert = 0;
                    XGetInputFocus(dpy, &focus, &revert);
                    if (focus == window)
                        return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::shared_ptr<X11Display> m_x;
};

} // namespace

std::unique_ptr<InputState> makeX11InputState() {
    std::shared_ptr<X11Display> x = X11Display::shared();
    if (!x)
        return nullptr;
    return std::make_unique<X11InputState>(std::move(x));
}

} // namespace sc
