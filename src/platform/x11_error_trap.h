// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct _XDisplay;

namespace sc {

// Catches the X protocol errors of one connection for the length of a scope,
// so a failing request (a key grabbed by another client, a window that
// vanished, shared memory the server cannot attach) is reported to the
// caller instead of ending the program through Xlib's default handler.
// Errors of other connections are passed on to the handler that was set
// before. Traps of all threads are serialised (keep the scope short) and do not nest.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server handled every request sent so far and returns
    // the error code of the first one that failed since the trap was set or
    // last checked (0 when none did).
    int sync();

private:
    _XDisplay* m_display;
};

} // namespace sc
