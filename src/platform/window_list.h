// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/input_state.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace sc {

// A top-level window of the desktop as the window manager shows it.
struct WindowInfo {
    NativeWindow window = 0;
    QString title;
    // 0 when the window does not say which process it belongs to.
    int64_t processId = 0;
    // The visible frame in screen coordinates: the window with its title bar
    // and borders, without shadows that a window draws around itself.
    QRect frame;
    // On the screen or minimised (a window that was only withdrawn is not).
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    // The desktop background or a panel (task bar, dock) rather than an
    // application window.
    bool desktopShell = false;
};

// The desktop's top-level windows. The implementation is chosen at first use:
// X11 when a display can be opened outside a Wayland session, else one that
// knows no windows (a Wayland desktop shows programs no other windows). Every
// call is thread-safe and a window that vanishes meanwhile only makes the
// call fail.
class WindowList {
public:
    virtual ~WindowList() = default;
    // The window that has the focus (the foreground window); 0 when none.
    virtual NativeWindow activeWindow() = 0;
    // The top-level windows from the bottom of the stack to the top.
    virtual std::vector<NativeWindow> topLevelWindows() = 0;
    virtual bool windowInfo(NativeWindow window, WindowInfo& info) = 0;
    // The visible frame rectangle (see WindowInfo::frame).
    virtual bool windowFrameRect(NativeWindow window, QRect& frame) = 0;
    // The topmost window on the screen at the point (also one that the
    // window manager does not manage, such as a menu); 0 when none.
    virtual NativeWindow windowAt(QPoint point) = 0;
    // The part of the screen that windows may cover, without panels.
    virtual QRect workArea() = 0;
};

std::unique_ptr<WindowList> makeNoneWindowList();
// Nullptr when no display can be opened.
std::unique_ptr<WindowList> makeX11WindowList();

// The process-wide instance.
WindowList& windowList();

// The visible frame of a window (false when it cannot be read).
inline bool getWindowFrameRect(NativeWindow window, QRect& frame) {
    return windowList().windowFrameRect(window, frame);
}

} // namespace sc
