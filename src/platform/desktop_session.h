// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sc {

// The kind of graphical session the program runs in, which decides how the
// screen, the pointer, the input devices and the hotkeys are reached.
enum class DesktopSession {
    None,
    X11,
    // A Wayland compositor: the screen comes through the desktop portal, and
    // programs see no global input, window list or window positions.
    Wayland,
};

// The session given by an environment: Wayland when WAYLAND_DISPLAY is set
// or XDG_SESSION_TYPE says "wayland", else X11 when DISPLAY is set.
DesktopSession desktopSessionOf(const char* waylandDisplay, const char* sessionType,
                                const char* display);

// The session of this process, read once from its environment at first use.
DesktopSession desktopSession();

inline bool isWaylandSession() {
    return desktopSession() == DesktopSession::Wayland;
}

} // namespace sc
