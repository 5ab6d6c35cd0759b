// SPDX-License-Identifier: GPL-3.0-or-later
// The transition page of the timeline's transition buttons, in its popup.
#include "common/ui/popup_button.h"
#include "editor/ui/transition_page.h"
#include "model/project.h"
#include "model/slide.h"
#include "shell/main_window.h"

#include <QCursor>

namespace sc {

void TMainForm::showTransitionPage(TKSlide& slide, int side, TKBase* object) {
    if (m_transitionPopup)
        return;
    auto* popup = new TPopupWindow(this);
    popup->setObjectName(QStringLiteral("TransitionPopup"));
    auto* page = new TTransFrame(slide, object, side, popup);
    popup->hostPage(page);
    popup->move(QCursor::pos());
    m_transitionPopup = popup;
    // Closing the popup tells the scene, whose editor asks for the page to
    // be applied.
    connect(popup, &TPopupWindow::deactivated, this, [&slide, side] {
        slide.notify(&TKSlideObserver::transitionDropDownClosed, slide, side);
    });
    popup->show();
    popup->activateWindow();
}

void TMainForm::closeTransitionPage(TKSlide& slide, int side) {
    (void)side;
    QWidget* popup = m_transitionPopup;
    m_transitionPopup = nullptr;
    if (!popup)
        return;
    if (auto* page = popup->findChild<TTransFrame*>())
        page->applyTransition();
    popup->hide();
    popup->deleteLater();
    slide.calcLength();
    slide.owner().projectModified();
    slide.notifyTimelineChanged();
    repaintCanvas();
}

} // namespace sc
