// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/check_controls.h"

#include "common/ui/control_glyphs.h"
#include "common/ui/control_paint.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

namespace sc {

namespace {

// Picture and caption side by side, as check boxes and radio buttons draw
// them; a disabled control always shows its unchecked picture.
void paintPictureAndCaption(QWidget* control, const QImage& on, const QImage& off, bool checked,
                            const QString& caption) {
    QPainter p(control);
    p.setFont(control->font());
    const bool enabled = control->isEnabled();
    const QImage& picture = enabled && checked ? on : off;
    const QFontMetrics metrics(control->font());
    const int textHeight = metrics.height();
    const QPoint textAt(picture.width() + 4, 0);
    if (enabled) {
        p.setPen(control->palette().color(QPalette::WindowText));
        // drawText places the baseline, so the ascent is added; drawDisabledText is given the
        // corner without it.
        p.drawText(textAt + QPoint(0, metrics.ascent()), caption);
    } else {
        drawDisabledText(p, textAt, caption);
    }
    // Half the height difference centres the picture on the text line: text 17 high and a picture
    // of 13 put it 2 pixels down.
    p.drawImage(QPoint(0, std::abs(textHeight - picture.height()) / 2), picture);
}

QSize pictureAndCaptionHint(const QWidget* control, const QString& caption) {
    const QFontMetrics metrics(control->font());
    // The 4 is the same gap that painting leaves between picture and caption, so the two have to
    // change together. The height never falls below the 18 the constructors set.
    return QSize(13 + 4 + metrics.horizontalAdvance(caption) + 2, std::max(18, metrics.height()));
}

// The group is simply the parent's direct children of the same class; buttons deeper down or under
// another parent are not touched, and a button without a parent has no group.
template <class Button> void uncheckSiblings(Button* self) {
    QWidget* parent = self->parentWidget();
    if (!parent)
        return;
    for (Button* other : parent->template findChildren<Button*>(Qt::FindDirectChildrenOnly))
        if (other != self)
            other->setChecked(false);
}

} // namespace

// ---- TKCheckbox -------------------------------------------------------------

TKCheckbox::TKCheckbox(QWidget* parent) : QWidget(parent) {
    resize(120, 18);
}

void TKCheckbox::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

// Emits nothing, so code can set the state without setting off a clicked() handler; that signal
// comes from the mouse handlers.
void TKCheckbox::setChecked(bool checked) {
    m_checked = checked;
    update();
}

QSize TKCheckbox::sizeHint() const {
    return pictureAndCaptionHint(this, m_caption);
}

void TKCheckbox::paintEvent(QPaintEvent*) {
    paintPictureAndCaption(this, controlGlyph(ControlGlyph::CheckOn),
                           controlGlyph(ControlGlyph::CheckOff), m_checked, m_caption);
}

void TKCheckbox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The state changes before the signal, so a slot that asks for it gets the new value. This
    // happens on the press, with whichever button was used.
    setChecked(!m_checked);
    emit clicked();
}

void TKCheckbox::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press of a double click as this event instead of a press. Passing it
    // on makes the box toggle twice, back to where it began, with clicked() emitted both times
    // before doubleClicked().
    mousePressEvent(event);
    emit doubleClicked();
}

// ---- TKRadioButton ----------------------------------------------------------

TKRadioButton::TKRadioButton(QWidget* parent) : QWidget(parent) {
    resize(120, 18);
}

void TKRadioButton::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TKRadioButton::setChecked(bool checked) {
    // Setting the present state again leaves the siblings alone.
    if (checked == m_checked)
        return;
    // Only checking reaches the siblings. Their own setChecked(false) skips this call, so the
    // recursion ends there, and a group may be left with nothing checked.
    if (checked)
        uncheckSiblings(this);
    m_checked = checked;
    update();
}

QSize TKRadioButton::sizeHint() const {
    return pictureAndCaptionHint(this, m_caption);
}

void TKRadioButton::paintEvent(QPaintEvent*) {
    paintPictureAndCaption(this, controlGlyph(ControlGlyph::RadioOn),
                           controlGlyph(ControlGlyph::RadioOff), m_checked, m_caption);
}

void TKRadioButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A button that is already checked stays so, but clicked() is still emitted.
    setChecked(true);
    emit clicked();
}

void TKRadioButton::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    emit doubleClicked();
}

// ---- TKFlatButton -----------------------------------------------------------

QColor lightenedPercent(const QColor& colour, int percent) {
    // Moves each channel the given share of its way to 255, in whole numbers: 200 at 40 percent
    // gives 200 + 22 = 222. The percentage must stay within 0 to 100 to keep channels in range,
    // and alpha is not carried over.
    auto l = [percent](int c) { return c + (255 - c) * percent / 100; };
    return QColor(l(colour.red()), l(colour.green()), l(colour.blue()));
}

QColor darkenedPercent(const QColor& colour, int percent) {
    // Takes the share off the channel itself: 200 at 20 percent gives 160.
    auto d = [percent](int c) { return c - c * percent / 100; };
    return QColor(d(colour.red()), d(colour.green()), d(colour.blue()));
}

TKFlatButton::TKFlatButton(QWidget* parent) : QWidget(parent) {
    resize(120, 18);
}

void TKFlatButton::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

QSize TKFlatButton::sizeHint() const {
    return QSize(78, 25);
}

// Triggers the button from code: it emits the signal without showing the pressed look, and does
// nothing while disabled.
void TKFlatButton::click() {
    if (isEnabled())
        emit clicked();
}

void TKFlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor face = toQColor(clBtnFace);
    const int w = width(), h = height();
    // A disabled button gets no fill of its own, only the edges and the caption.
    if (isEnabled()) {
        const QColor fill =
            m_hot || m_pressed ? lightenedPercent(face, 5) : darkenedPercent(face, 2);
        p.fillRect(QRect(1, 1, w - 3, h - 3), fill);
    }
    const QColor light = lightenedPercent(face, 40);
    const QColor dark = darkenedPercent(face, 20);
    // Swapping the light and dark edges while pressed makes the button look sunken.
    const QColor& topLeft = m_pressed ? dark : light;
    const QColor& bottomRight = m_pressed ? light : dark;
    p.fillRect(QRect(0, 0, w, 1), topLeft);
    p.fillRect(QRect(w - 1, 0, 1, h), bottomRight);
    p.fillRect(QRect(0, h - 1, w, 1), bottomRight);
    // Stops one pixel short so that the bottom left corner keeps the bottom edge's colour.
    p.fillRect(QRect(0, 0, 1, h - 1), topLeft);

    p.setFont(font());
    const QFontMetrics metrics(font());
    // The caption moves one pixel right and down with the press.
    const int offset = m_pressed ? 1 : 0;
    const QPoint at((w - metrics.horizontalAdvance(m_caption)) / 2 + offset,
                    (h - metrics.height()) / 2 + offset);
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(at + QPoint(0, metrics.ascent()), m_caption);
    } else {
        drawDisabledText(p, at, m_caption);
    }
}

void TKFlatButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    m_pressed = true;
    update();
}

void TKFlatButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Kept before the reset, since a release counts as a click only if the press began on this
    // button. Releasing outside or with another button just restores the look, and the signal
    // comes last, when the button is already up.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

void TKFlatButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press has to set m_pressed too, or the release after it would emit no clicked().
    mousePressEvent(event);
    emit doubleClicked();
}

void TKFlatButton::enterEvent(QEnterEvent*) {
    m_hot = true;
    update();
}

void TKFlatButton::leaveEvent(QEvent*) {
    m_hot = false;
    update();
}

} // namespace sc
