// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/object_pages.h"

#include "common/ui/popup_button.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <memory>

namespace sc {

namespace {

// A square on a cross: where the object sits.
QImage positionGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
    p.drawLine(QPointF(8, 0.5), QPointF(8, 15.5));
    p.drawLine(QPointF(0.5, 8), QPointF(15.5, 8));
    return image;
}

} // namespace

TObjectPage& objectPositionPage() {
    static TObjectPage page;
    return page;
}

void preparePositionPopup(TPopupForm& popup, std::function<TKBase*()> object,
                          std::function<void()> changed) {
    popup.setToolTip(QStringLiteral("Position"));
    popup.setLeftGlyph(positionGlyph());
    popup.setButtonEnabled(bool(objectPositionPage().create));
    auto page = std::make_shared<QPointer<QWidget>>();
    QObject::connect(&popup, &TPopupForm::formPopupActivate, &popup,
                     [page, object](TPopupWindow* host) {
                         TKBase* o = object();
                         if (o && host && objectPositionPage().create)
                             *page = objectPositionPage().create(*host, *o);
                     });
    QObject::connect(&popup, &TPopupForm::formPopupDeactivate, &popup,
                     [page, changed](TPopupWindow*) {
                         QWidget* open = page->data();
                         *page = nullptr;
                         if (open && objectPositionPage().close && objectPositionPage().close(open))
                             changed();
                     });
}

} // namespace sc
