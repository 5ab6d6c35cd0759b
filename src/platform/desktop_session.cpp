// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop_session.h"

#include <cstdlib>
#include <cstring>

namespace sc {

// Ranks three environment strings, then keeps the first answer for the whole process, so later
// changes to the environment go unnoticed.
DesktopSession desktopSessionOf(const char* waylandDisplay, const char* sessionType,
                                const char* display) {
    const auto set = [](const char* v) { return v && *v; };
    // Checked before DISPLAY because a Wayland session usually sets that too, for Xwayland.
    if (set(waylandDisplay) || (sessionType && std::strcmp(sessionType, "wayland") == 0))
        return DesktopSession::Wayland;
    if (set(display))
        return DesktopSession::X11;
    return DesktopSession::None;
}

DesktopSession desktopSession() {
    static const DesktopSession session = desktopSessionOf(
        std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"), std::getenv("DISPLAY"));
    return session;
}

} // namespace sc
