// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/wait_window.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

namespace sc {

// Shows a small borderless window during a long operation and keeps the program's other visible
// windows disabled until it ends. ShellWaitWindow owns at most one TWaitForm: its start() opens
// the form, setProgress() widens the stripe, and finish() enables the windows again and frees it.
// Each change is painted at once by repaintNow(), since the busy caller does not return to the
// event loop. A step running from 20 to 60 that is 50 per cent done gives 40, so 64 of 161 pixels.
int waitStripeWidth(int from, int to, int percent, int panelWidth) {
    return (from + percent * (to - from) / 100) * panelWidth / 100;
}

TWaitForm::TWaitForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kWidth, kHeight);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    auto* frame = new QFrame(this);
    frame->setGeometry(0, 0, kWidth, kHeight);
    m_panel = frame;
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0x00, 0x00));
    p.setColor(QPalette::WindowText, Qt::white);
    frame->setPalette(p);
    frame->setAutoFillBackground(true);

    m_stripe = new QWidget(frame);
    QPalette sp = m_stripe->palette();
    // 0xC08000 is BGR: a strong blue.
    sp.setColor(QPalette::Window, QColor(0x00, 0x80, 0xC0));
    m_stripe->setPalette(sp);
    m_stripe->setAutoFillBackground(true);
    m_stripe->setGeometry(0, 0, 0, kHeight);

    // Created after the stripe, so the text is drawn over it.
    m_info = new QLabel(tr("Working hard ..."), frame);
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setGeometry(0, 0, kWidth, kHeight);
    m_info->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TWaitForm* TWaitForm::start(const QString& text, QWidget* anchor) {
    auto* form = new TWaitForm;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows that are disabled already stay out of m_disabled, or finish() would enable what
        // someone else had disabled.
        if (w == form || !w->isVisible() || !w->isEnabled())
            continue;
        w->setEnabled(false);
        form->m_disabled.emplace_back(w);
    }
    // An anchor 22 high at (500, 100) gives a form 161 by 23 at (338, 101), one pixel clear of the
    // anchor's left edge.
    if (anchor && anchor->isVisible() && anchor->window()->isVisible()) {
        const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
        const int height = anchor->height() + 1;
        form->setFixedSize(kWidth, height);
        form->m_panel->setGeometry(0, 0, kWidth, height);
        form->m_info->setGeometry(0, 0, kWidth, height);
        form->move(topLeft.x() - 1 - kWidth, topLeft.y() + 1);
    } else {
        form->m_raised = true;
        auto* frame = static_cast<QFrame*>(form->m_panel);
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        QPalette p = frame->palette();
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
        p.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(p);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            form->move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    }
    if (!text.isEmpty())
        form->m_info->setText(text);
    form->show();
    form->raise();
    form->repaintNow();
    return form;
}

void TWaitForm::repaintNow() {
    repaint();
    // Lets the window system's pending events through while clicks and keys stay queued; timers
    // and posted events can still run here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWaitForm::setText(const QString& text) {
    m_info->setText(text);
    repaintNow();
}

void TWaitForm::setProgress(int from, int to, int percent) {
    m_stripe->setGeometry(0, 0, waitStripeWidth(from, to, percent, m_panel->width()),
                          m_panel->height());
    repaintNow();
}

void TWaitForm::finish() {
    // A window destroyed in the meantime has left a null pointer behind.
    for (const QPointer<QWidget>& w : m_disabled)
        if (w)
            w->setEnabled(true);
    m_disabled.clear();
    hide();
}

QString TWaitForm::text() const {
    return m_info->text();
}

int TWaitForm::stripeWidth() const {
    return m_stripe->width();
}

// ---- ShellWaitWindow ------------------------------------------------------------

ShellWaitWindow::~ShellWaitWindow() {
    finish();
}

void ShellWaitWindow::start() {
    if (m_form)
        return;
    m_form = TWaitForm::start({}, m_anchor);
}

void ShellWaitWindow::setProgress(int from, int to, int percent) {
    if (m_form)
        m_form->setProgress(from, to, percent);
}

void ShellWaitWindow::finish() {
    if (!m_form)
        return;
    // The windows must be enabled before the form goes, because only the form knows which ones it
    // disabled.
    m_form->finish();
    delete m_form.data();
    m_form = nullptr;
}

} // namespace sc
