// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/click_zone_frame.h"

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/ui/tool_buttons.h"
#include "model/click_action.h"
#include "model/slide.h"
#include "objects/click_zone.h"
#include "objects/ui/effect_page.h"
#include "objects/ui/event_action_page.h"

#include <QLineEdit>

#include <QPainter>

namespace sc {

namespace {

// A small picture of the hand pointer and of the three click kinds.
QImage drawGlyph(int kind) {
    // A new QImage holds undefined pixels, so it is cleared to transparent before drawing.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    // Kinds 1 to 3 are the zone's click kinds 0 to 2 plus one: 1 fills the left button, 2 does the
    // same and adds the digit 2 for a double click, and 3 fills the right button.
    switch (kind) {
    case 0: // hand
        p.drawRoundedRect(QRectF(4.5, 6.5, 8, 8), 2, 2);
        p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 1.5));
        break;
    default: { // mouse with the pressed button(s) filled
        p.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 4, 4);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 6));
        p.setBrush(QColor(30, 120, 210));
        if (kind == 1 || kind == 2)
            p.drawRect(QRectF(4.5, 2.5, 3, 3.5));
        if (kind == 3)
            p.drawRect(QRectF(8.5, 2.5, 3, 3.5));
        if (kind == 2)
            p.drawText(QRectF(3, 8, 10, 7), Qt::AlignCenter, QStringLiteral("2"));
        break;
    }
    }
    return image;
}

// With allowAllUp a button can be released again by clicking it, as the hand switch needs. Without
// it one button of the group stays down, as the click kinds need.
TToolBtn* toggle(QWidget* parent, const QString& hint, int glyph, int x, bool allowAllUp) {
    auto* b = new TToolBtn(parent);
    b->setToolTip(hint);
    b->setGlyph(drawGlyph(glyph));
    b->setGrouped(true);
    b->setAllowAllUp(allowAllUp);
    b->setGeometry(x, 3, 24, 24);
    return b;
}

} // namespace

TClickZoneFrame::TClickZoneFrame(QWidget* parent)
    : TInteractiveFrame("ClickZoneFrame", 384, parent) {
    edName->setText(QStringLiteral("Click Zone 1"));

    // The hand button has a parent of its own, which keeps it apart from the grouped click kind
    // buttons.
    auto* handBox = new QWidget(this);
    handBox->setGeometry(202, 0, 28, kHeight);
    btHand = toggle(handBox, tr("Hand Cursor"), 0, 0, true);
    btHand->setObjectName(QStringLiteral("btHand"));
    // The handlers look up m_zone when they run, so setZone can change the zone without connecting
    // them again. m_loading keeps them quiet while setZone fills the controls.
    connect(btHand, &TToolBtn::clicked, this, [this] {
        if (m_loading || !m_zone)
            return;
        m_zone->setHandCursor(btHand->down());
        markModified();
    });

    // The line and fill page comes with the shape object.
    pfBack = new TPopupForm(this);
    pfBack->setCaption(tr("Style"));
    pfBack->setToolTip(tr("Style - not available in this version"));
    pfBack->setButtonEnabled(false);
    pfBack->setGeometry(232, 3, 64, 24);

    auto* kinds = new QWidget(this);
    kinds->setGeometry(300, 0, 80, kHeight);
    btEvClick = toggle(kinds, tr("Event : Click"), 1, 0, false);
    btEvDblClick = toggle(kinds, tr("Event : DoubleClick"), 2, 26, false);
    btEvRightClick = toggle(kinds, tr("Event : RightClick"), 3, 52, false);
    btEvClick->setObjectName(QStringLiteral("btEvClick"));
    btEvDblClick->setObjectName(QStringLiteral("btEvDblClick"));
    btEvRightClick->setObjectName(QStringLiteral("btEvRightClick"));
    // The position in this array is the stored click kind: 0 click, 1 double click, 2 right click.
    // setZone uses the same order, so the two arrays must change together.
    const TToolBtn* kindButtons[] = {btEvClick, btEvDblClick, btEvRightClick};
    for (uint8_t k = 0; k < 3; ++k)
        connect(kindButtons[k], &TToolBtn::clicked, this, [this, k] {
            // Clicking the kind that is already set returns here, so the project isn't marked
            // modified for nothing.
            if (m_loading || !m_zone || m_zone->clickKind() == k)
                return;
            m_zone->setClickKind(k);
            markModified();
        });

    pfEffect = new TPopupForm(paction);
    pfEffect->setObjectName(QStringLiteral("pfEffect"));
    pfEffect->setCaption(tr("None"));
    pfEffect->setToolTip(tr("Effect"));
    pfEffect->setGeometry(94, 3, 60, 24);
    connect(pfEffect, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        // Event numbers start at 1 and 0 means that no event is being edited. The captions are
        // indexed with e - 1, so event 2 gets the "on click outside" text.
        const int e = m_zone ? editedEventOf(*m_zone) : 0;
        if (!popup || e == 0)
            return;
        static const char* const kCaptions[] = {"Apply to all click zones/on click inside event",
                                                "Apply to all click zones/on click outside event",
                                                "Apply to all click zones/on rollover event"};
        TEffectFrame::showInPopup(*popup, m_zone->event(e).effect, tr(kCaptions[e - 1]),
                                  m_zone->event(e).effectLoop != 0,
                                  m_zone->scene().context().folders().effectsFolder);
    });
    connect(pfEffect, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        TEffectFrame* page = TEffectFrame::instance();
        const int e = m_zone ? editedEventOf(*m_zone) : 0;
        if (page && e > 0) {
            // The answers are copied out first because freeInstance deletes the page they come
            // from.
            const std::string effect = page->value();
            const uint8_t loop = page->loop() ? 1 : 0;
            const bool all = page->applyToAll();
            TEffectFrame::freeInstance();
            m_zone->setEventEffect(effect, e);
            m_zone->setEventEffectLoop(loop, e);
            if (all)
                applyEffectToAllZones(effect, loop, e);
            markModified();
        }
        // This covers a page that closes with no zone or no edited event; its answers are dropped.
        // The refresh afterwards puts the chosen effect's name on the button.
        TEffectFrame::freeInstance();
        updateEventPage();
    });
}

TClickZoneFrame* TClickZoneFrame::createFor(QWidget* panel, TKClickZone& zone) {
    // The search is limited to direct children because deleting a widget deletes its own children
    // too. A recursive list would hold pointers that are already gone.
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TClickZoneFrame(panel);
    frame->setZone(&zone);
    frame->show();
    return frame;
}

TKBase* TClickZoneFrame::object() const {
    return m_zone;
}

// m_zone is set before loadCommon because the base class reaches the zone through object(). With a
// null zone the hand and kind buttons keep their last state.
void TClickZoneFrame::setZone(TKClickZone* zone) {
    m_loading = true;
    m_zone = zone;
    loadCommon();
    if (zone) {
        btHand->setDown(zone->handCursor());
        TToolBtn* kinds[] = {btEvClick, btEvDblClick, btEvRightClick};
        // A stored kind above 2 is shown as a right click, which keeps the index inside the array.
        kinds[std::min<int>(zone->clickKind(), 2)]->setDown(true);
    }
    m_loading = false;
    updateEventPage();
}

void TClickZoneFrame::updateEventPage() {
    TInteractiveFrame::updateEventPage();
    const int e = m_zone ? editedEventOf(*m_zone) : 0;
    // With no event being edited the effect button keeps its old caption.
    if (e > 0) {
        pfEffect->setCaption(effectDisplayName(m_zone->event(e).effect));
        pfEffect->update();
    }
}

void TClickZoneFrame::applyEffectToAllZones(const std::string& effect, uint8_t loop, int e) {
    // The caller has checked that an event is being edited, so m_zone isn't null here. The effect
    // setters belong to TKBase, so testing the kind is enough and no cast is needed.
    applyToProjectObjects(*m_zone, tr("Apply to all click zones"), [&](TKBase& object) {
        if (object.kind() == kKindClickZone) {
            object.setEventEffect(effect, e);
            object.setEventEffectLoop(loop, e);
        }
        return false;
    });
}

} // namespace sc
