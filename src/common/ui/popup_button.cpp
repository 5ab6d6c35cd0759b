// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/popup_button.h"

#include "common/ui/control_paint.h"
#include "common/ui/shell_services.h"
#include "common/ui/translator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace sc {

// ---- TPopupWindow -----------------------------------------------------------

TPopupWindow::TPopupWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x3A, 0x3A, 0x3A));
    setPalette(p);
    setAutoFillBackground(true);
    resize(200, 120);
    // The focus can leave for another window without this one having been
    // the active one (it was on a drop-down of the page).
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (isVisible())
            scheduleDeactivation();
    });
}

void TPopupWindow::hostPage(QWidget* page) {
    page->setParent(this);
    page->move(kBorder, kBorder);
    resize(page->width() + 2 * kBorder, page->height() + 2 * kBorder);
    page->show();
}

bool TPopupWindow::heldOpen() const {
    for (const TFrame* frame : findChildren<TFrame*>(Qt::FindDirectChildrenOnly))
        if (frame->tag() == 1)
            return true;
    return false;
}

namespace {

// The widget of a window: the widget itself, or the top-level widget of a
// window handle.
const QWidget* widgetOf(const QObject* object) {
    if (auto* widget = qobject_cast<const QWidget*>(object))
        return widget;
    if (auto* window = qobject_cast<const QWindow*>(object))
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window)
                return w;
    return nullptr;
}

} // namespace

bool TPopupWindow::owns(const QObject* object) const {
    for (const QWidget* w = widgetOf(object); w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

bool TPopupWindow::ownsActiveWindow() const {
    return owns(QApplication::activeWindow());
}

void TPopupWindow::scheduleDeactivation() {
    if (m_deactivationPending)
        return;
    // Qt reports the loss of focus while it is still switching the active
    // window, and goes on using the windows involved afterwards; the owner
    // frees its page (with the page's own drop-down windows) when the popup
    // closes, so that is told once the switch is over: before the next
    // input reaches another window, or else on the next pass of the loop.
    m_deactivationPending = true;
    qApp->installEventFilter(this);
    QMetaObject::invokeMethod(this, &TPopupWindow::deliverPendingDeactivation,
                              Qt::QueuedConnection);
}

void TPopupWindow::deliverPendingDeactivation() {
    if (!m_deactivationPending)
        return;
    m_deactivationPending = false;
    qApp->removeEventFilter(this);
    if (!isVisible() || ownsActiveWindow())
        return;
    emit deactivated();
}

bool TPopupWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        if (watched->isWindowType() && !owns(watched))
            deliverPendingDeactivation();
        break;
    default:
        break;
    }
    return false;
}

bool TPopupWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        emit activated();
    else if (event->type() == QEvent::WindowDeactivate)
        scheduleDeactivation();
    return QWidget::event(event);
}

void TPopupWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPopupWindow::closeEvent(QCloseEvent* event) {
    // Only the button hides the popup.
    event->ignore();
}

// ---- Placement --------------------------------------------------------------

QPoint popupPlacement(const QRect& button, const QSize& popupSize, const QRect& screen) {
    int left = button.left() + button.width() / 2 - popupSize.width() / 2;
    const int screenRight = screen.left() + screen.width();
    if (left + popupSize.width() > screenRight)
        left = screenRight - popupSize.width();
    if (left < screen.left())
        left = screen.left();
    int top = button.top() + button.height();
    if (top + popupSize.height() > screen.top() + screen.height() - 40)
        top = button.top() - popupSize.height();
    return QPoint(left, top);
}

// ---- TPopupForm -------------------------------------------------------------

TPopupForm::TPopupForm(QWidget* parent) : QWidget(parent) {
    resize(120, 22);
    m_popup = new TPopupWindow(this);
    connect(m_popup, &TPopupWindow::activated, this, &TPopupForm::popupActivated);
    connect(m_popup, &TPopupWindow::deactivated, this, &TPopupForm::popupDeactivated);
}

TPopupForm::~TPopupForm() {
    // Deleted with the button, but without raising events on the way.
    m_popup->disconnect(this);
}

void TPopupForm::setButtonEnabled(bool value) {
    m_enabled = value;
    update();
}

void TPopupForm::setUltraFlat(bool value) {
    m_ultraFlat = value;
    update();
}

void TPopupForm::setCaption(const QString& caption) {
    m_caption = caption;
    if (!m_caption.isEmpty())
        m_caption[0] = m_caption[0].toUpper();
    update();
}

void TPopupForm::setLeftGlyph(const QImage& image) {
    m_leftGlyph = image;
    update();
}

void TPopupForm::setRightGlyph(const QImage& image) {
    m_rightGlyph = image;
    update();
}

void TPopupForm::setDisableRightGlyph(const QImage& image) {
    m_disableRightGlyph = image;
    update();
}

void TPopupForm::setDictionary(const Translator* dictionary) {
    m_dictionary = dictionary;
    update();
}

int TPopupForm::textLeft() const {
    return m_leftGlyph.isNull() ? 9 : m_leftGlyph.width() + 9;
}

int TPopupForm::textRoom() const {
    int room = width() - textLeft() - 4;
    if (!m_rightGlyph.isNull())
        room -= m_rightGlyph.width() + 5;
    return room;
}

QString TPopupForm::shownText() const {
    const QString text = m_dictionary ? m_dictionary->translate(m_caption) : m_caption;
    const int room = textRoom();
    if (text.isEmpty() || room <= 0)
        return QString();
    return cutToWidth(text, QFontMetrics(font()), room);
}

void TPopupForm::press() {
    // A click on the button while the popup is open takes the focus from
    // the popup first: that loss of focus is handled before the press.
    m_popup->deliverPendingDeactivation();
    if (!m_enabled || m_tag == 1)
        return;
    if (m_down) {
        // The second half of a click that closed the popup.
        m_down = false;
        update();
        return;
    }
    // Opening changes nothing: the page's owner marks the project modified
    // when the page changes a value.
    emit formPopupActivate(m_popup);
    m_down = true;
    update();
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    // The screen under the button, which need not be its window's screen.
    QScreen* buttonScreen = QGuiApplication::screenAt(button.center());
    if (!buttonScreen)
        buttonScreen = screen();
    const QRect screenRect = buttonScreen ? buttonScreen->geometry() : QRect(0, 0, 1024, 768);
    m_popup->move(popupPlacement(button, m_popup->size(), screenRect));
    m_popup->show();
    m_popup->raise();
    m_popup->activateWindow();
}

void TPopupForm::popupActivated() {
    m_tag = 1;
    if (shellServices().setMainShortcutsEnabled)
        shellServices().setMainShortcutsEnabled(false);
}

void TPopupForm::popupDeactivated() {
    if (!m_popup->isVisible() || !m_down)
        return;
    if (m_popup->heldOpen())
        return;
    // A deactivation by a click on this very button leaves it down, so the
    // press that follows only releases it.
    if (!m_hot)
        m_down = false;
    m_popup->hide();
    update();
    if (QWidget* parent = parentWidget(); parent && parent->focusPolicy() != Qt::NoFocus)
        parent->setFocus();
    emit formPopupDeactivate(m_popup);
    m_tag = 0;
    if (shellServices().setMainShortcutsEnabled)
        shellServices().setMainShortcutsEnabled(true);
}

void TPopupForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor parent = parentColour(this);
    const QRect all = rect();
    if (m_down) {
        p.fillRect(all, addToChannels(parent, 20));
        drawRaisedFrame(p, all, -20);
    } else {
        p.fillRect(all, parent);
    }
    QPoint offset;
    if (!m_ultraFlat) {
        if (m_enabled && !m_down && m_hot) {
            p.fillRect(all, addToChannels(parent, 10));
            drawRaisedFrame(p, all, 40);
        }
        if (m_down)
            offset = QPoint(1, 1);
    }
    const QString text = shownText();
    if (!text.isEmpty()) {
        p.setFont(font());
        const QFontMetrics metrics(font());
        p.setPen(m_hot ? QColor(0x80, 0, 0) : QColor(Qt::black));
        const int y = (height() - metrics.height()) / 2;
        p.drawText(QPoint(textLeft(), y + metrics.ascent()) + offset, text);
    }
    if (!m_leftGlyph.isNull()) {
        const int x = m_leftGlyph.width() == width() ? 0 : 5;
        p.drawImage(QPoint(x, (height() - m_leftGlyph.height()) / 2) + offset, m_leftGlyph);
    }
    if (m_enabled) {
        if (!m_rightGlyph.isNull())
            p.drawImage(
                QPoint(width() - m_rightGlyph.width() - 5, (height() - m_rightGlyph.height()) / 2) +
                    offset,
                m_rightGlyph);
    } else if (!m_disableRightGlyph.isNull()) {
        p.drawImage(QPoint(width() - m_disableRightGlyph.width() - 5,
                           height() / 2 - m_disableRightGlyph.height() / 2) +
                        offset,
                    m_disableRightGlyph);
    }
}

void TPopupForm::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    press();
}

void TPopupForm::enterEvent(QEnterEvent*) {
    m_hot = true;
    update();
}

void TPopupForm::leaveEvent(QEvent*) {
    m_hot = false;
    update();
}

} // namespace sc
