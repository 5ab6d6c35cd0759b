// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/workspace_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace sc {

// Computes where the canvas and its scroll bars go in the room they have, and draws the small
// switches for the surrounding panels. computeSceneLayout() is a pure calculation: it takes the
// utils strip and fixed margins off the container, then either shrinks the project to fit or, at a
// given zoom, finds which bars are needed. TLayoutSwitch keeps only its look; a click emits
// clicked() and leaves m_on alone, so its owner must call setOn().
SceneLayout computeSceneLayout(const SceneLayoutInput& in) {
    SceneLayout out;
    int w = in.containerWidth;
    int h = in.containerHeight - in.utilsHeight;
    // Fit mode takes up to 10 and then 12 pixels off each dimension, so more than 22 keeps both
    // ratios above zero.
    if (w <= 22 || h <= 22 || in.projectWidth <= 0 || in.projectHeight <= 0)
        return out;
    out.valid = true;

    if (in.fitMode) {
        h -= 10;
        w -= (in.characterPanelVisible || in.helperPanelVisible) ? 5 : 10;
        const float sx = float(w - 12) / float(in.projectWidth);
        const float sy = float(h - 12) / float(in.projectHeight);
        // The tighter direction decides, and the project is never enlarged. Room of 790 by 570 for
        // a project of 1000 by 500 gives 0.778 and 1.116, so 0.778.
        out.scale = std::clamp(std::min(sx, sy), 0.01f, 1.0f);
        out.canvas = QRect(5, 5, w, h);
        return out;
    }

    const float zoomedWidth = in.zoom * float(in.projectWidth);
    const float zoomedHeight = in.zoom * float(in.projectHeight);
    h -= 10;
    w -= 5;
    bool needV = float(h) < zoomedHeight;
    if (needV)
        w -= in.vBarWidth;
    if (!in.sidePanelFlag || needV)
        w -= 5;
    const bool needH = float(w) < zoomedWidth;
    // The horizontal bar takes height, which can make the vertical one necessary after all: 390
    // pixels hold a project 380 high, but the 376 left above a bar of 14 do not.
    if (needH) {
        h -= in.hBarHeight;
        if (!needV) {
            needV = float(h) < zoomedHeight;
            if (needV)
                w -= in.vBarWidth;
        }
    }

    const int cw = in.containerWidth;
    const int ch = in.containerHeight;
    out.hBar = QRect(0, ch - in.utilsHeight - in.hBarHeight - 1,
                     cw - 1 - (needV ? in.vBarWidth : 0), in.hBarHeight);
    out.vBar = QRect(cw - in.vBarWidth - 1, 0, in.vBarWidth,
                     ch - in.utilsHeight - 1 - (needH ? in.hBarHeight : 0));
    out.hBarVisible = needH;
    out.vBarVisible = needV;
    out.gripVisible = needH && needV;
    if (out.gripVisible)
        out.grip = QRect(out.hBar.right() + 1, out.vBar.bottom() + 1, in.vBarWidth, in.hBarHeight);
    out.scale = in.zoom;
    out.canvas = QRect(5, 5, w, h);
    return out;
}

TLayoutSwitch::TLayoutSwitch(int kind, const QString& hint, QWidget* parent)
    : QWidget(parent), m_kind(kind) {
    setToolTip(hint);
    setFixedSize(22, 16);
    setCursor(Qt::PointingHandCursor);
}

void TLayoutSwitch::setOn(bool on) {
    if (m_on == on)
        return;
    m_on = on;
    update();
}

QColor TLayoutSwitch::fillColour() const {
    return m_on ? QColor(0xB4, 0xB4, 0xB4) : QColor(0xFD, 0xFD, 0xFD);
}

void TLayoutSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // drawRect() outlines one pixel beyond the rectangle's width and height, so the box is made
    // one smaller to stay inside the widget.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    p.fillRect(box, fillColour());
    p.setPen(m_hot ? QColor(Qt::red) : QColor(0x6E, 0x6E, 0x6E));
    p.drawRect(box);
    // Where the panel sits in the window.
    const QColor mark(0x6E, 0x6E, 0x6E);
    switch (m_kind) {
    case 0:
        p.fillRect(QRect(3, 3, 4, box.height() - 5), mark);
        break;
    case 1:
        p.fillRect(QRect(box.width() - 9, 3, 3, box.height() - 5), mark);
        p.fillRect(QRect(box.width() - 5, 3, 3, box.height() - 5), QColor(0xA0, 0xA0, 0xA0));
        break;
    case 2:
        p.fillRect(QRect(box.width() - 6, 3, 4, box.height() - 5), mark);
        break;
    default:
        p.fillRect(QRect(3, box.height() - 5, box.width() - 5, 3), mark);
        break;
    }
}

void TLayoutSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void TLayoutSwitch::enterEvent(QEnterEvent*) {
    m_hot = true;
    update();
}

void TLayoutSwitch::leaveEvent(QEvent*) {
    m_hot = false;
    update();
}

} // namespace sc
