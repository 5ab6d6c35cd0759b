// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>

namespace sc {

// The canvas's own mouse cursors, drawn here: pan (a four-way arrow), point
// (a square target), path (an arrow over a curve), add object (a cross
// with a plus) and rotate (a turning arrow).
class TCanvasCursors {
public:
    TCanvasCursors();
    const QCursor& pan() const { return m_pan; }
    const QCursor& point() const { return m_point; }
    const QCursor& path() const { return m_path; }
    const QCursor& objAdd() const { return m_objAdd; }
    const QCursor& rotate() const { return m_rotate; }

private:
    QCursor m_pan;
    QCursor m_point;
    QCursor m_path;
    QCursor m_objAdd;
    QCursor m_rotate;
};

} // namespace sc
