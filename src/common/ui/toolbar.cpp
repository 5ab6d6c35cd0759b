// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/toolbar.h"

#include "common/ui/control_paint.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace sc {

namespace {
// Runs a vertical bar of buttons kept in one vector and addressed by index; the mouse handlers,
// the menu timer and the painting share the hot and pressed indexes. A press picks a button,
// toggles it, lets the others up and may start the timer. The release stops the timer and, for a
// command button, raises buttonClick. If the timer fires first, the button's menu opens through
// popupMenu. Choosing a variant there leads to chooseVariant, which finds the button by this
// property of the menu and changes its tag, and with it the glyph painted.
constexpr char kButtonIndexProperty[] = "scToolbarButton";
}

TKToolbar::TKToolbar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    m_menuTimer.setInterval(kMenuDelayMs);
    m_menuTimer.setSingleShot(false);
    connect(&m_menuTimer, &QTimer::timeout, this, &TKToolbar::menuTimerFired);
}

TKToolbar::~TKToolbar() {
    m_menuTimer.stop();
    m_buttons.clear();
}

// Only the pointer is kept, so the vector must outlive its use by the bar; with null the buttons
// are painted without glyphs.
void TKToolbar::setImages(const std::vector<QImage>* images) {
    m_images = images;
    update();
}

void TKToolbar::addButton(int tag, uint8_t kind, QMenu* menu, const QString& hint) {
    TKToolbarBtn button;
    button.tag = tag;
    button.kind = kind;
    button.menu = menu;
    button.hint = hint;
    m_buttons.push_back(button);
    if (menu && kind != kToolbarMenu) {
        // The index stays right because buttons are only ever appended.
        menu->setProperty(kButtonIndexProperty, int(m_buttons.size()) - 1);
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        // Only the items present now become variants, so the menu must be filled before the button
        // is added.
        const QList<QAction*> items = menu->actions();
        for (int i = 0; i < items.size(); ++i) {
            QAction* item = items[i];
            item->setData(tag + i);
            item->setCheckable(true);
            item->setActionGroup(group);
            // Only the first item starts checked: with tag 5 and three items the tags are 5, 6 and
            // 7, and 5 is checked.
            item->setChecked(tag + i == tag);
            connect(item, &QAction::triggered, this, [this, item] { chooseVariant(item); });
        }
    }
    update();
}

bool TKToolbar::getButtonEnabled(int index) const {
    return index >= 0 && index < buttonCount() && m_buttons[size_t(index)].enabled;
}

void TKToolbar::setButtonEnabled(int index, bool value) {
    if (index < 0 || index >= buttonCount())
        return;
    TKToolbarBtn& button = m_buttons[size_t(index)];
    if (button.enabled == value)
        return;
    button.enabled = value;
    button.down = false;
    // Forgetting the hot button makes the next mouse move count as a change in hitTest, so the
    // look and hint are worked out anew.
    m_hotIndex = -1;
    update();
}

void TKToolbar::setButtonHint(int index, const QString& hint) {
    if (index < 0 || index >= buttonCount())
        return;
    m_buttons[size_t(index)].hint = hint;
    // A mouse move sets the tooltip only when the hot button changes, so a new hint for the button
    // under the mouse must be passed on here.
    if (index == m_hotIndex)
        setToolTip(hint);
}

int TKToolbar::getDownTag() const {
    for (const TKToolbarBtn& button : m_buttons)
        if (button.down)
            return button.tag;
    return -1;
}

// Buttons sharing the tag all go down. No signal is raised, unlike for a press.
void TKToolbar::setDownTag(int tag) {
    for (TKToolbarBtn& button : m_buttons)
        button.down = button.tag == tag;
    update();
}

void TKToolbar::setButtonTag(int index, int tag) {
    if (index < 0 || index >= buttonCount())
        return;
    TKToolbarBtn& button = m_buttons[size_t(index)];
    if (button.tag == tag)
        return;
    button.tag = tag;
    button.down = false;
    update();
}

int TKToolbar::slotHeight() const {
    return m_buttons.empty() ? 0 : height() / buttonCount();
}

int TKToolbar::indexAt(int y) const {
    if (m_buttons.empty())
        return -1;
    const int slot = slotHeight();
    // With fewer pixels than buttons the slot height is 0, which must not reach the division
    // below.
    if (slot <= 0)
        return buttonCount() - 1;
    // The division drops a remainder, so the bottom pixels can lie past the last slot: at height
    // 100 with 3 buttons the slot is 33 and y = 99 gives 3, cut to 2.
    return std::clamp(y / slot, 0, buttonCount() - 1);
}

bool TKToolbar::hitTest(int y) {
    const int index = indexAt(y);
    if (index == m_hotIndex)
        return false;
    m_hotIndex = index;
    return true;
}

void TKToolbar::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held the hot index stays on it, wherever the mouse goes.
    if (m_pressedIndex >= 0)
        return;
    if (!hitTest(event->position().toPoint().y()))
        return;
    if (m_hotIndex >= 0) {
        const QString& hint = m_buttons[size_t(m_hotIndex)].hint;
        if (hint != toolTip()) {
            QToolTip::hideText();
            setToolTip(hint);
            if (!hint.isEmpty())
                QToolTip::showText(QCursor::pos() + QPoint(16, 16), hint, this);
        }
    }
    update();
}

void TKToolbar::leaveEvent(QEvent*) {
    if (m_hotIndex != -1) {
        m_hotIndex = -1;
        update();
    }
}

void TKToolbar::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Cleared first, so that after a press on a disabled button the release and the timer find
    // nothing to act on.
    m_pressedIndex = -1;
    hitTest(event->position().toPoint().y());
    if (m_hotIndex < 0 || !m_buttons[size_t(m_hotIndex)].enabled)
        return;
    for (int i = 0; i < buttonCount(); ++i)
        if (i != m_hotIndex)
            m_buttons[size_t(i)].down = false;
    m_pressedIndex = m_hotIndex;
    TKToolbarBtn& button = m_buttons[size_t(m_pressedIndex)];
    // A tool that was already down goes up here; a menu button that was still down goes up without
    // opening its menu.
    button.down = !button.down;
    update();
    if (button.menu) {
        if (button.kind == kToolbarCommand || button.kind == kToolbarTool) {
            m_menuTimer.start();
        } else if (button.kind == kToolbarMenu && button.down) {
            const QPoint at(1, (m_pressedIndex + 1) * slotHeight() - 1);
            popupMenu(button.menu, mapToGlobal(at));
        }
    }
    if (event->button() == Qt::RightButton && !m_menuTimer.isActive())
        m_menuTimer.start();
    emit buttonDown(button.tag);
}

void TKToolbar::menuTimerFired() {
    // The timer repeats, so it is stopped by hand to fire once for each press.
    m_menuTimer.stop();
    if (m_pressedIndex < 0 || m_pressedIndex >= buttonCount())
        return;
    TKToolbarBtn& button = m_buttons[size_t(m_pressedIndex)];
    // The press may have toggled a tool up; holding it for its menu puts it down again.
    button.down = true;
    update();
    if (button.menu) {
        const QPoint at(width() - 4, (m_pressedIndex + 1) * slotHeight() - 3);
        popupMenu(button.menu, mapToGlobal(at));
    }
}

void TKToolbar::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (m_pressedIndex < 0)
        return;
    m_menuTimer.stop();
    const int index = m_pressedIndex;
    TKToolbarBtn& button = m_buttons[size_t(index)];
    if (button.kind == kToolbarCommand || button.kind == kToolbarMenu)
        button.down = false;
    update();
    // Tag and kind are copied before the signal, so the button is not touched after a handler has
    // run.
    const int tag = button.tag;
    const bool command = button.kind == kToolbarCommand;
    m_pressedIndex = -1;
    if (command) {
        // Paints the button popped up at once, before a handler that may take long.
        repaint();
        emit buttonClick(tag);
    }
}

void TKToolbar::popupMenu(QMenu* menu, const QPoint& globalPos) {
    // Raised before the menu appears; popup then returns without waiting for a choice.
    emit menuShown(menu, globalPos);
    menu->popup(globalPos);
}

void TKToolbar::chooseVariant(QAction* item) {
    // An item made by the menu itself has it as parent; one made elsewhere is traced through the
    // widgets it was added to.
    auto* menu = qobject_cast<QMenu*>(item->parent());
    if (!menu) {
        const QList<QObject*> widgets = item->associatedObjects();
        for (QObject* w : widgets)
            if ((menu = qobject_cast<QMenu*>(w)))
                break;
    }
    if (!menu)
        return;
    bool ok = false;
    const int index = menu->property(kButtonIndexProperty).toInt(&ok);
    if (!ok || index < 0 || index >= buttonCount())
        return;
    TKToolbarBtn& button = m_buttons[size_t(index)];
    const int tag = item->data().toInt();
    if (tag == button.tag)
        return;
    // Needed when the slot is called directly rather than by a click; the exclusive group unchecks
    // the previous variant.
    item->setChecked(true);
    button.tag = tag;
    update();
}

const QImage* TKToolbar::glyphOf(int tag) const {
    if (!m_images || tag < 0 || tag >= int(m_images->size()))
        return nullptr;
    return &(*m_images)[size_t(tag)];
}

void TKToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor parent = parentColour(this);
    p.fillRect(rect(), parent);
    const int h = slotHeight();
    const int w = width();
    for (int i = 0; i < buttonCount(); ++i) {
        const TKToolbarBtn& button = m_buttons[size_t(i)];
        const bool hot = i == m_hotIndex;
        // A disabled button gets no highlight, even under the mouse.
        const bool lit = button.enabled && (hot || button.down);
        if (lit) {
            const QRect r(QPoint(1, i * h + 1), QPoint(w - 1 - 1, (i + 1) * h - 1));
            p.fillRect(r, addToChannels(parent, button.down ? 20 : 30));
            drawRaisedFrame(p, r, button.down ? -20 : 20);
        }
        if (const QImage* glyph = glyphOf(button.tag); glyph && !glyph->isNull()) {
            const int d = button.down ? 1 : 0;
            const QPoint at((w - glyph->width()) / 2 + d, i * h + (h - glyph->height()) / 2 + d);
            drawGlyph(p, at, lit ? tintedGlyph(*glyph) : *glyph, button.enabled ? 255 : 30);
        }
        if (button.kind == kToolbarTool && button.menu) {
            // Three columns 1, 2 and 3 pixels high on a common bottom row form a small triangle in
            // the lower right corner, the sign of a tool with variants.
            for (int j = 0; j < 3; ++j)
                p.fillRect(QRect(w - 6 + j, (i + 1) * h - 3 - j, 1, j + 1), Qt::black);
        }
    }
}

} // namespace sc
