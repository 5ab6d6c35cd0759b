// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <mutex>

namespace sc {

// Where the pointer is, followed from the input devices' own motion where
// the desktop tells programs nothing about it (Wayland without the screen
// share's pointer data). An absolute device (tablet, touch screen, virtual
// pointer) gives the place itself; a mouse only moves it, from where the
// pointer was last known, or from the middle of the area at first, and
// stays inside the area as the desktop keeps its pointer on the screen.
// Thread-safe.
class PointerTracker {
public:
    // Starts following inside area; a place already known inside it is kept.
    void begin(const QRect& area);
    void end();

    // A mouse moved by (dx, dy) pixels (after the desktop's acceleration).
    QPoint moveBy(double dx, double dy);
    // An absolute device is at (fx, fy) of its range, each from 0 to 1.
    QPoint moveTo(double fx, double fy);
    // The desktop said where the pointer is.
    void anchor(QPoint point);

    bool position(QPoint& point) const;

private:
    QPoint rounded() const;

    mutable std::mutex m_mutex;
    bool m_active = false;
    bool m_known = false;
    QRect m_area;
    QPointF m_at;
};

// The one tracker of this process, fed by the input hook of a Wayland
// session and read by pointerPosition().
PointerTracker& pointerTracker();

} // namespace sc
