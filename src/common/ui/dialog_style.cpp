// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/dialog_style.h"

#include "common/ui/control_paint.h"
#include "common/ui/shell_services.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <vector>

namespace sc {

DialogLook& dialogLook() {
    static DialogLook look;
    return look;
}

namespace {

void styleCaption(QWidget* form, bool newLook) {
    QString caption = form->windowTitle().trimmed();
    if (newLook)
        caption.prepend(QStringLiteral("  "));
    form->setWindowTitle(caption);
}

void centreOnMainWindow(QWidget* form) {
    QRect area;
    if (QWidget* main = shellServices().mainWindow; main && main != form && main->isVisible())
        area = main->frameGeometry();
    else if (QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
}

// A strip of solid colour over the form's content.
QWidget* addStrip(QWidget* form, TColor colour) {
    auto* strip = new QWidget(form);
    strip->setObjectName(QStringLiteral("scDialogStrip"));
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, toQColor(colour));
    strip->setPalette(p);
    strip->setAutoFillBackground(true);
    strip->raise();
    strip->show();
    return strip;
}

// The band and the border strips of a form, kept along its edges when the
// form's size changes (a laid-out form follows its content).
class DialogFrame : public QObject {
public:
    DialogFrame(QWidget* form, int band, int border, TColor bandColour, TColor borderColour)
        : QObject(form), m_form(form), m_band(band), m_border(border) {
        m_strips.push_back(addStrip(form, bandColour));
        if (border > 0)
            for (int i = 0; i < 3; ++i)
                m_strips.push_back(addStrip(form, borderColour));
        place();
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_form && event->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    void place() {
        const int w = m_form->width(), h = m_form->height(), b = m_border;
        m_strips[0]->setGeometry(0, 0, w, m_band);
        if (m_strips.size() == 4) {
            m_strips[1]->setGeometry(0, 0, b, h);
            m_strips[2]->setGeometry(w - b, 0, b, h);
            m_strips[3]->setGeometry(0, h - b, w, b);
        }
    }

    QWidget* m_form;
    int m_band;
    int m_border;
    std::vector<QWidget*> m_strips;
};

// Fixes a form at its size. A form with a layout takes the size its layout
// asks for, now and when its content changes later: until it is first shown
// it only has the default size of a widget, which would cut its content.
void fixSize(QWidget* form, const QSize& size) {
    if (QLayout* layout = form->layout()) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->activate();
    } else {
        form->setFixedSize(size);
    }
}

} // namespace

void styleDialogForm(QWidget* form, bool addBand) {
    if (!form)
        return;
    const DialogLook& look = dialogLook();
    styleCaption(form, look.newLook);
    if (!addBand && !look.newLook) {
        fixSize(form, form->size());
        centreOnMainWindow(form);
        return;
    }
    const int fw = look.frameWidth;
    const int band = look.newLook ? 2 * fw : 4 * fw;
    const TColor bandColour = look.newLook ? look.frameColor : look.bandColor;
    const int dx = look.newLook ? fw : 0;
    const QSize size = form->size();
    const QSize grown(size.width() + (look.newLook ? 2 * fw : 0),
                      size.height() + band + (look.newLook ? fw : 0));
    if (QLayout* layout = form->layout()) {
        QMargins m = layout->contentsMargins();
        m += QMargins(dx, band, dx, look.newLook ? fw : 0);
        layout->setContentsMargins(m);
    } else {
        for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->move(child->pos() + QPoint(dx, band));
    }
    fixSize(form, grown);
    new DialogFrame(form, band, look.newLook ? fw : 0, bandColour, look.frameColor);
    centreOnMainWindow(form);
}

void styleSizeableForm(QWidget* form, QWidget* client, bool addBand) {
    if (!form || !client)
        return;
    const DialogLook& look = dialogLook();
    styleCaption(form, look.newLook);
    const int fw = look.frameWidth;
    const int band = look.newLook ? 2 * fw : (addBand ? 4 * fw : 0);
    // The client keeps the form's colour; the form itself shows the frame.
    QPalette clientPalette = client->palette();
    clientPalette.setColor(QPalette::Window, form->palette().color(QPalette::Window));
    client->setPalette(clientPalette);
    client->setAutoFillBackground(true);
    QPalette formPalette = form->palette();
    formPalette.setColor(QPalette::Window, toQColor(look.frameColor));
    form->setPalette(formPalette);
    form->setAutoFillBackground(true);

    const QSize size = form->size();
    QMargins margins;
    if (look.newLook) {
        form->resize(size.width() + 2 * fw, size.height() + band + fw);
        margins = QMargins(fw, band, fw, fw);
    } else {
        form->resize(size.width(), size.height() + band);
        margins = QMargins(0, band, 0, 0);
    }
    // A layout keeps the client anchored to all four sides.
    QLayout* layout = form->layout();
    if (!layout) {
        layout = new QGridLayout(form);
        layout->addWidget(client);
    }
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    centreOnMainWindow(form);
}

} // namespace sc
