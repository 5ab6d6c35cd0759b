// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;

namespace sc {

class TKClickZone;
class TToolBtn;

// The display name of an action code as the Action popup shows it ("None",
// "Continue", ..., "JavaScript").
QString actionDisplayName(uint8_t code);
// The effect as the Effect popup shows it: its name up to the first "%",
// "(none)" as "None", the first letter in upper case.
QString effectDisplayName(const std::string& effect);

// The property frame of the current click zone: its name, position, hand
// cursor and click kind, and while the scene edits one of the zone's events
// that event's action, effect and audio popups.
class TClickZoneFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 30;

    explicit TClickZoneFrame(QWidget* parent = nullptr);
    // Frees the panel's controls and makes the frame in it for the zone.
    static TClickZoneFrame* createFor(QWidget* panel, TKClickZone& zone);
    void setZone(TKClickZone* zone);
    TKClickZone* zone() const { return m_zone; }
    // Shows the event popups for the event the scene edits (none: the hint).
    void updateEventPage();

    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    TToolBtn* btHand = nullptr;
    TPopupForm* pfBack = nullptr;
    TToolBtn* btEvClick = nullptr;
    TToolBtn* btEvDblClick = nullptr;
    TToolBtn* btEvRightClick = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* paction = nullptr;
    TPopupForm* pfAction = nullptr;
    TPopupForm* pfEffect = nullptr;
    TPopupForm* pfAudio = nullptr;

signals:
    void projectModified();
    // The timeline shows the zone's name anew.
    void timelineRefreshRequested();

private:
    void markModified();
    // Gives event e of every click zone of the project this effect.
    void applyEffectToAllZones(const std::string& effect, uint8_t loop, int e);

    TKClickZone* m_zone = nullptr;
    QPointer<QWidget> m_positionPage;
    bool m_loading = false;
};

} // namespace sc
