// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/dialog_style.h"

#include "common/ui/control_paint.h"
#include "common/ui/shell_services.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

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
QWidget* addStrip(QWidget* form, const QRect& rect, TColor colour) {
    auto* strip = new QWidget(form);
    strip->setObjectName(QStringLiteral("scDialogStrip"));
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, toQColor(colour));
    strip->setPalette(p);
    strip->setAutoFillBackground(true);
    strip->setGeometry(rect);
    strip->raise();
    strip->show();
    return strip;
}

} // namespace

void styleDialogForm(QWidget* form, bool addBand) {
    if (!form)
        return;
    const DialogLook& look = dialogLook();
    styleCaption(form, look.newLook);
    if (!addBand && !look.newLook) {
        form->setFixedSize(form->size());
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
    form->setFixedSize(grown);
    addStrip(form, QRect(0, 0, grown.width(), band), bandColour);
    if (look.newLook) {
        addStrip(form, QRect(0, 0, fw, grown.height()), look.frameColor);
        addStrip(form, QRect(grown.width() - fw, 0, fw, grown.height()), look.frameColor);
        addStrip(form, QRect(0, grown.height() - fw, grown.width(), fw), look.frameColor);
    }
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
