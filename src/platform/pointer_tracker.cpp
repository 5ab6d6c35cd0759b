// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pointer_tracker.h"

#include <algorithm>
#include <cmath>

namespace sc {

// Keeps a fractional pointer position, so that small mouse motions add up instead of being rounded
// away. begin() sets the area to which moveBy() and moveTo() clamp, and anchor() replaces the
// position without clamping. position() answers between begin() and end(); the place survives
// end(), so a later begin() can resume from it. One mutex guards all of this state.
void PointerTracker::begin(const QRect& area) {
    std::lock_guard lock(m_mutex);
    m_area = area.isEmpty() ? QRect(0, 0, 1, 1) : area;
    if (!m_known || !m_area.contains(rounded())) {
        const QPointF c(m_area.x() + m_area.width() / 2, m_area.y() + m_area.height() / 2);
        m_at = c;
    }
    m_known = true;
    m_active = true;
}

void PointerTracker::end() {
    std::lock_guard lock(m_mutex);
    m_active = false;
}

// Callers hold m_mutex, which is not recursive. Floor keeps screens left of zero right: -0.5 is
// pixel -1, not 0.
QPoint PointerTracker::rounded() const {
    return QPoint(int(std::floor(m_at.x())), int(std::floor(m_at.y())));
}

QPoint PointerTracker::moveBy(double dx, double dy) {
    std::lock_guard lock(m_mutex);
    // The last pixel inside is right - 1, and a fraction below it.
    const double right = m_area.x() + m_area.width() - 1e-6;
    const double bottom = m_area.y() + m_area.height() - 1e-6;
    m_at.setX(std::clamp(m_at.x() + dx, double(m_area.x()), right));
    m_at.setY(std::clamp(m_at.y() + dy, double(m_area.y()), bottom));
    return rounded();
}

QPoint PointerTracker::moveTo(double fx, double fy) {
    std::lock_guard lock(m_mutex);
    const double right = m_area.x() + m_area.width() - 1e-6;
    const double bottom = m_area.y() + m_area.height() - 1e-6;
    // At fx = 1 an area of 1920 pixels from 0 gives 1919.999999, hence pixel 1919.
    m_at.setX(std::clamp(m_area.x() + fx * m_area.width(), double(m_area.x()), right));
    m_at.setY(std::clamp(m_area.y() + fy * m_area.height(), double(m_area.y()), bottom));
    m_known = true;
    return rounded();
}

void PointerTracker::anchor(QPoint point) {
    std::lock_guard lock(m_mutex);
    // The middle of the pixel, so tiny motions either way stay in it.
    m_at = QPointF(point.x() + 0.5, point.y() + 0.5);
    m_known = true;
}

bool PointerTracker::position(QPoint& point) const {
    std::lock_guard lock(m_mutex);
    if (!m_active || !m_known)
        return false;
    point = rounded();
    return true;
}

PointerTracker& pointerTracker() {
    static PointerTracker tracker;
    return tracker;
}

} // namespace sc
