// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/tool_buttons.h"

#include "common/ui/control_paint.h"

#include <QMouseEvent>
#include <QPainter>

namespace sc {

// Paints small flat buttons and tracks their pressed and hovered state. Mouse events and setters
// change the fields and request a repaint, and paintFace then derives frame, glyph and caption
// from those fields. An ungrouped button is down only while it is held; a grouped one toggles and
// releases its siblings under the same parent when it goes down. TToolBtnEx reuses the same face
// over its own background and adds a small mark.
TToolBtn::TToolBtn(QWidget* parent) : QWidget(parent) {
    resize(23, 22);
}

void TToolBtn::setGlyph(const QImage& image) {
    m_glyph = image;
    update();
}

void TToolBtn::setHotGlyph(const QImage& image) {
    m_hotGlyph = image;
    update();
}

void TToolBtn::setDisableGlyph(const QImage& image) {
    m_disableGlyph = image;
    update();
}

// Changes the state without emitting pressed or clicked, so code can set a button without running
// its handlers.
void TToolBtn::setDown(bool down) {
    m_down = down;
    update();
    if (m_grouped && m_down)
        releaseSiblings();
}

void TToolBtn::setUltraFlat(bool value) {
    m_ultraFlat = value;
    update();
}

void TToolBtn::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

// Looks only at direct children of the parent, so each parent widget forms one group. The field is
// written directly because setDown would start another round of releases.
void TToolBtn::releaseSiblings() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    for (TToolBtn* other : parent->findChildren<TToolBtn*>(Qt::FindDirectChildrenOnly))
        if (other != this && other->m_down) {
            other->m_down = false;
            other->update();
        }
}

// Example: width 100 and a 16 pixel glyph give c = 21, so 100 - (0 + 21 + 10) = 69 pixels are left
// for the text, and 68 when pressed.
QString TToolBtn::shownCaption() const {
    const int d = m_down ? 1 : 0;
    const int c = m_glyph.width() + 5;
    const int room = width() - (d + c + 10);
    return cutWithEllipsis(m_caption, QFontMetrics(font()), room);
}

void TToolBtn::paintFace(QPainter& p, bool drawBackground) {
    const QColor parent = parentColour(this);
    const QRect all = rect();
    const bool enabled = isEnabled();
    if (drawBackground) {
        if (enabled && m_down && !m_ultraFlat) {
            p.fillRect(all, addToChannels(parent, 20));
            drawRaisedFrame(p, all, -20);
        } else {
            p.fillRect(all, parent);
        }
    }
    if (!m_down && !m_ultraFlat && m_hot) {
        p.fillRect(all, addToChannels(parent, 20));
        drawRaisedFrame(p, all, 20);
    }
    const QImage* glyph = &m_glyph;
    int alpha = 255;
    if (enabled) {
        if ((m_hot || m_down) && !m_hotGlyph.isNull())
            glyph = &m_hotGlyph;
    } else if (!m_disableGlyph.isNull()) {
        glyph = &m_disableGlyph;
    } else {
        // Without a picture of its own for the disabled state, the normal glyph is drawn faded.
        alpha = 100;
    }
    // Glyph and caption both move one pixel right and down while pressed.
    const int d = m_down ? 1 : 0;
    if (!m_caption.isEmpty()) {
        p.setFont(font());
        const QFontMetrics metrics(font());
        // Measured on the normal glyph even when another one is shown, so the caption does not
        // jump when the pointer enters.
        const int c = m_glyph.width() + 5;
        p.drawText(QPoint(d + c + 5, d + (height() - metrics.height()) / 2 + metrics.ascent()),
                   shownCaption());
        drawGlyph(p, QPoint(d + 5, d + (height() - glyph->height()) / 2), *glyph, alpha);
    } else {
        drawGlyph(p,
                  QPoint(d + (width() - glyph->width()) / 2, d + (height() - glyph->height()) / 2),
                  *glyph, alpha);
    }
}

void TToolBtn::paintEvent(QPaintEvent*) {
    if (!isVisible())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::ButtonText));
    paintFace(p, true);
}

void TToolBtn::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    // A grouped button that is down stays down, so one choice remains, unless all may be up. No
    // pressed signal is sent in that case.
    if (m_grouped && m_down && !m_allowAllUp)
        return;
    m_down = m_grouped ? !m_down : true;
    update();
    if (m_grouped && m_down)
        releaseSiblings();
    // Sent after the state and the siblings are settled, so a handler reads the final values.
    emit pressed();
}

void TToolBtn::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    // Grouped buttons keep the state set by the press; only the others spring back, and they do so
    // before clicked is sent.
    if (!m_grouped && m_down) {
        m_down = false;
        update();
    }
    emit clicked();
}

void TToolBtn::enterEvent(QEnterEvent*) {
    m_hot = true;
    update();
}

void TToolBtn::leaveEvent(QEvent*) {
    m_hot = false;
    update();
}

// ---- TToolBtnEx -------------------------------------------------------------

TToolBtnEx::TToolBtnEx(QWidget* parent) : TToolBtn(parent) {}

void TToolBtnEx::setMarked(bool value) {
    if (value == m_marked)
        return;
    m_marked = value;
    update();
}

void TToolBtnEx::paintEvent(QPaintEvent*) {
    if (!isVisible())
        return;
    QPainter p(this);
    // The background is painted here and paintFace is told to skip its own, which would otherwise
    // cover the blue. The pen chosen below also colours the caption.
    p.fillRect(rect(), parentColour(this));
    if (down()) {
        p.fillRect(rect(), QColor(0, 0, 255));
        p.setPen(Qt::white);
    } else {
        p.setPen(Qt::black);
    }
    paintFace(p, false);
    // A 3 by 3 dot near the top right corner; at a width of 23 it covers x 16 to 18. It is drawn
    // last, so it stays above the face.
    if (m_marked)
        p.fillRect(QRect(width() - 7, 4, 3, 3), Qt::black);
}

} // namespace sc
