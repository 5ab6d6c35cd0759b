// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/click_zone_frame.h"

#include "common/ui/tool_buttons.h"
#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/ui/progress_window.h"
#include "model/click_action.h"
#include "common/job.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/click_zone.h"
#include "objects/ui/effect_page.h"
#include "objects/ui/event_action_page.h"
#include "objects/ui/object_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace sc {

namespace {

// A small picture of the hand pointer and of the three click kinds.
QImage drawGlyph(int kind) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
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

QString actionDisplayName(uint8_t code) {
    static const char* const kNames[] = {"None",        "Continue",  "Go To Scene",
                                         "Go To Movie", "Go To URL", "Send E-Mail",
                                         "Close Movie", "Run EXE",   "JavaScript"};
    return code < std::size(kNames) ? QString::fromLatin1(kNames[code]) : QString();
}

QString effectDisplayName(const std::string& effect) {
    QString name = QString::fromStdString(effect).section(QLatin1Char('%'), 0, 0);
    if (name == QLatin1String("(none)"))
        name = QStringLiteral("none");
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

TClickZoneFrame::TClickZoneFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClickZoneFrame"));
    resize(kWidth, kHeight);

    edName = new QLineEdit(QStringLiteral("Click Zone 1"), this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setGeometry(4, 4, 120, 22);

    pfPosition = new TPopupForm(this);
    pfPosition->setToolTip(tr("Position"));
    pfPosition->setCaption(tr("Position"));
    pfPosition->setButtonEnabled(bool(objectPositionPage().create));
    pfPosition->setGeometry(128, 3, 70, 24);
    connect(pfPosition, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (m_zone && popup && objectPositionPage().create)
            m_positionPage = objectPositionPage().create(*popup, *m_zone);
    });
    connect(pfPosition, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        QWidget* page = m_positionPage.data();
        m_positionPage = nullptr;
        if (page && objectPositionPage().close && objectPositionPage().close(page))
            markModified();
    });

    auto* handBox = new QWidget(this);
    handBox->setGeometry(202, 0, 28, kHeight);
    btHand = toggle(handBox, tr("Hand Cursor"), 0, 0, true);
    btHand->setObjectName(QStringLiteral("btHand"));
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
    const TToolBtn* kindButtons[] = {btEvClick, btEvDblClick, btEvRightClick};
    for (uint8_t k = 0; k < 3; ++k)
        connect(kindButtons[k], &TToolBtn::clicked, this, [this, k] {
            if (m_loading || !m_zone || m_zone->clickKind() == k)
                return;
            m_zone->setClickKind(k);
            markModified();
        });

    Label1 = new QLabel(
        tr("Click an Event button on the TimeLine toolbar below to edit the event actions"), this);
    Label1->setGeometry(384, 0, kWidth - 388, kHeight);
    Label1->setWordWrap(true);

    paction = new QWidget(this);
    paction->setObjectName(QStringLiteral("paction"));
    paction->setGeometry(384, 0, kWidth - 384, kHeight);
    pfAction = new TPopupForm(paction);
    pfAction->setObjectName(QStringLiteral("pfAction"));
    pfAction->setToolTip(tr("On Event"));
    pfAction->setCaption(tr("Action"));
    pfAction->setGeometry(0, 3, 90, 24);
    connectEventActionPopup(
        pfAction, this, [this] { return static_cast<TKBase*>(m_zone); },
        [this] { markModified(); }, [this] { updateEventPage(); });
    pfEffect = new TPopupForm(paction);
    pfEffect->setObjectName(QStringLiteral("pfEffect"));
    pfEffect->setCaption(tr("None"));
    pfEffect->setToolTip(tr("Effect"));
    pfEffect->setGeometry(94, 3, 60, 24);
    connect(pfEffect, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        const int e = m_zone ? editedEventOf(*m_zone) : 0;
        if (!popup || e == 0)
            return;
        static const char* const kCaptions[] = {
            "Apply to all click zones/on click inside event",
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
        TEffectFrame::freeInstance();
        updateEventPage();
    });
    // The audio list of events comes later.
    pfAudio = new TPopupForm(paction);
    pfAudio->setObjectName(QStringLiteral("pfAudio"));
    pfAudio->setCaption(tr("Audio"));
    pfAudio->setToolTip(tr("Audio - not available in this version"));
    pfAudio->setButtonEnabled(false);
    pfAudio->setGeometry(158, 3, 56, 24);

    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_loading || !m_zone)
            return;
        m_zone->setName(text.toStdString());
        emit timelineRefreshRequested();
        markModified();
    });
}

TClickZoneFrame* TClickZoneFrame::createFor(QWidget* panel, TKClickZone& zone) {
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TClickZoneFrame(panel);
    frame->setZone(&zone);
    frame->show();
    return frame;
}

void TClickZoneFrame::setZone(TKClickZone* zone) {
    m_loading = true;
    m_zone = zone;
    setEnabled(zone != nullptr);
    if (zone) {
        edName->setText(QString::fromStdString(zone->name()));
        btHand->setDown(zone->handCursor());
        TToolBtn* kinds[] = {btEvClick, btEvDblClick, btEvRightClick};
        kinds[std::min<int>(zone->clickKind(), 2)]->setDown(true);
    }
    m_loading = false;
    updateEventPage();
}

void TClickZoneFrame::updateEventPage() {
    const int e = m_zone ? editedEventOf(*m_zone) : 0;
    paction->setVisible(e > 0);
    Label1->setVisible(e == 0);
    if (e == 0)
        return;
    pfAction->setCaption(actionDisplayName(m_zone->event(e).action.code));
    pfEffect->setCaption(effectDisplayName(m_zone->event(e).effect));
    pfAction->update();
    pfEffect->update();
}

void TClickZoneFrame::applyEffectToAllZones(const std::string& effect, uint8_t loop, int e) {
    auto* slide = dynamic_cast<TKSlide*>(&m_zone->scene());
    auto* project = slide ? dynamic_cast<TKProject*>(&slide->owner()) : nullptr;
    if (!project)
        return;
    const QString title = tr("Apply to all click zones");
    TProgressForm::executeJob(title, [&](TKJobReport& report) {
        report.addTask(title.toStdString());
        const int count = project->slides().count();
        for (int i = 0; i < count; ++i) {
            TKSlide& scene = *project->slides().getItem(i);
            for (int k = 0; k < scene.layers().count(); ++k)
                if (auto* zone = dynamic_cast<TKClickZone*>(scene.layers().getItem(k));
                    zone && !zone->eventOwner()) {
                    zone->setEventEffect(effect, e);
                    zone->setEventEffectLoop(loop, e);
                }
            report.setBar((i + 1) * 100 / std::max(count, 1));
            if (report.cancelled())
                return false;
        }
        return true;
    });
}

void TClickZoneFrame::markModified() {
    if (!m_zone)
        return;
    if (auto* slide = dynamic_cast<TKSlide*>(&m_zone->scene()))
        slide->owner().projectModified();
    emit projectModified();
}

} // namespace sc
