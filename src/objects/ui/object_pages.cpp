// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/object_pages.h"

#include "common/ui/popup_button.h"
#include "objects/ui/frame_glyphs.h"

#include <QPointer>
#include <memory>

namespace sc {

// Connects the objects' property frames to a position page supplied from elsewhere. One
// process-wide slot holds the page's create and close functions, and the popups built here call
// them as they open and close. The slot has to be filled before a popup is made, because the
// button's enabled state is read once, at construction.
TObjectPage& objectPositionPage() {
    static TObjectPage page;
    return page;
}

TPopupForm* makePositionPopup(QWidget* frame, int x, int y, std::function<TKBase*()> object,
                              std::function<void()> changed) {
    auto* popup = new TPopupForm(frame);
    popup->setToolTip(QStringLiteral("Position"));
    popup->setLeftGlyph(positionButtonGlyph());
    popup->setButtonEnabled(bool(objectPositionPage().create));
    popup->setGeometry(x, y, 50, 24);
    // Shared by both handlers. The QPointer turns null if the page is destroyed early, so close()
    // is then skipped.
    auto page = std::make_shared<QPointer<QWidget>>();
    QObject::connect(popup, &TPopupForm::formPopupActivate, frame,
                     [object, page](TPopupWindow* host) {
                         TKBase* o = object();
                         if (o && host && objectPositionPage().create)
                             *page = objectPositionPage().create(*host, *o);
                     });
    QObject::connect(
        popup, &TPopupForm::formPopupDeactivate, frame, [changed, page](TPopupWindow*) {
            QWidget* shown = page->data();
            *page = nullptr;
            if (shown && objectPositionPage().close && objectPositionPage().close(shown))
                changed();
        });
    return popup;
}

} // namespace sc
