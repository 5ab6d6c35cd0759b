// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/knob.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>

namespace sc {

namespace {

// Turns mouse and key input into a position in a range and draws it as an indicator on a round
// knob. Every new position goes through setParams, which limits it, derives the step and angle,
// repaints, updates the label and emits the signal. The mouse handlers go the other way, from
// point to angle to position, and share the last angle and a dragging flag between press, move and
// release.
int roundInt(double value) {
    return int(std::nearbyint(value));
}

} // namespace

TKnob::TKnob(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button must arrive too, as the label shows the value under the pointer.
    setMouseTracking(true);
    resize(40, 40);
    setParams(0, 0, 360);
}

void TKnob::setParams(int position, int min, int max) {
    m_min = min;
    m_max = max;
    m_step = max == min ? 0.0 : 360.0 / double(max - min);
    int p = position;
    if (m_step >= 0) {
        p = std::clamp(p, std::min(min, max), std::max(min, max));
    } else {
        // In a reversed range a value past one end lands on the other: with min 100 and max 0, 120
        // gives 0 and -5 gives 100.
        if (p > min)
            p = max;
        if (p < max)
            p = min;
    }
    m_position = p;
    // From 270 at min down to -90 at max, never brought back into 0 to 359. In a range of 0 to 100
    // the step is 3.6, so position 25 gives 270 - 90 = 180, the left.
    m_angle = 270 - roundInt((m_position - m_min) * m_step);
    update();
    showLabelValue(m_position);
    // Sent on each call, even when the position stays the same; mouseMoveEvent compares first for
    // that reason.
    emit changed(m_position);
}

void TKnob::setKnobGlyph(const QImage& glyph) {
    m_knobGlyph = glyph;
    if (!glyph.isNull())
        resize(glyph.size());
    update();
}

// The inverse of the angle in setParams: 180 in a range of 0 to 100 gives 25. The result is not
// limited here; setPosition does that.
int TKnob::angleToPosition(int angle) const {
    if (m_step == 0)
        return m_min;
    return roundInt((270 - angle) / m_step) + m_min;
}

int TKnob::pointAngle(QPoint point) const {
    const double cx = width() / 2.0;
    const double cy = height() / 2.0;
    // Handles the vertical line through the centre, where the quotient below would divide by zero.
    if (point.x() == roundInt(cx))
        return point.y() > cy ? 270 : 90;
    const double degrees = std::atan((cy - point.y()) / (point.x() - cx)) * 180.0 / M_PI;
    int angle = roundInt(degrees);
    // atan covers just the right half, -90 to 90; adding 180 gives the left half 90 to 270. The
    // full turn thus matches the angles of setParams.
    if (point.x() < cx)
        angle = (angle + 180) % 360;
    return angle;
}

void TKnob::showLabelValue(int value) {
    if (m_label)
        m_label->setText(QString::number(value) + " " + m_text);
}

void TKnob::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_knobGlyph.isNull()) {
        p.drawImage(0, 0, m_knobGlyph);
    } else {
        // The drawn knob when no picture is given: a shaded disc.
        QRadialGradient shade(width() * 0.4, height() * 0.35, width() / 2.0);
        shade.setColorAt(0, palette().light().color());
        shade.setColorAt(1, palette().mid().color());
        p.setBrush(shade);
        p.setPen(palette().dark().color());
        p.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    }
    const double radius = width() / 2.0 - 8;
    const double rad = m_angle * M_PI / 180.0;
    // Screen y grows downwards, hence the minus before the sine.
    const QPointF at(width() / 2.0 + radius * std::cos(rad),
                     height() / 2.0 - radius * std::sin(rad));
    if (!m_indicatorGlyph.isNull()) {
        p.drawImage(QPointF(at.x() - m_indicatorGlyph.width() / 2.0 - 1,
                            at.y() - m_indicatorGlyph.height() / 2.0 - 1),
                    m_indicatorGlyph);
    } else {
        p.setBrush(palette().highlight());
        p.setPen(Qt::NoPen);
        p.drawEllipse(at, 2.5, 2.5);
    }
}

void TKnob::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    QPainterPath round;
    // Presses in the corners outside the round shape are ignored.
    round.addEllipse(QRectF(rect()));
    if (!round.contains(event->position()))
        return;
    setFocus(Qt::MouseFocusReason);
    m_mouseAngle = pointAngle(event->position().toPoint());
    m_dragging = true;
    setPosition(angleToPosition(m_mouseAngle));
}

void TKnob::mouseMoveEvent(QMouseEvent* event) {
    m_mouseAngle = pointAngle(event->position().toPoint());
    const int under = angleToPosition(m_mouseAngle);
    if (m_dragging && under != m_position)
        setPosition(under);
    // While hovering, the label previews the value under the pointer and the position stays;
    // leaveEvent restores the label.
    showLabelValue(under);
}

void TKnob::mouseReleaseEvent(QMouseEvent*) {
    if (!m_dragging)
        return;
    m_dragging = false;
    // A spring-loaded knob returns to 0, or to what setParams makes of 0 if the range excludes it.
    if (m_springLoaded)
        setPosition(0);
    else if (angleToPosition(m_mouseAngle) != m_position)
        setPosition(angleToPosition(m_mouseAngle));
}

void TKnob::leaveEvent(QEvent*) {
    showLabelValue(m_position);
}

void TKnob::focusOutEvent(QFocusEvent*) {
    m_dragging = false;
    if (m_springLoaded)
        setPosition(0);
}

void TKnob::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
        setPosition(m_position + m_pageSize);
        break;
    case Qt::Key_PageDown:
        setPosition(m_position - m_pageSize);
        break;
    case Qt::Key_End:
        setPosition(m_max);
        break;
    case Qt::Key_Home:
        setPosition(m_min);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        setPosition(m_position - 1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        setPosition(m_position + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TKnob::resizeEvent(QResizeEvent* event) {
    // The control stays square: the larger side after growing, the smaller
    // after shrinking.
    const QSize old = event->oldSize();
    // The first event has no valid old size and takes the smaller side. Growing from 40 x 40 to 60
    // x 40 gives 60 x 60; the nested resize event finds a square and stops.
    const bool grew = old.isValid() && (width() > old.width() || height() > old.height());
    const int side = grew ? std::max(width(), height()) : std::min(width(), height());
    if (width() != side || height() != side)
        resize(side, side);
}

void TKnob::showEvent(QShowEvent*) {
    if (m_label)
        m_label->show();
}

void TKnob::hideEvent(QHideEvent*) {
    if (m_label)
        m_label->hide();
}

} // namespace sc
