// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/ui/interactive_frame.h"

#include <cstdint>
#include <string>

namespace sc {

class TKClickZone;
class TToolBtn;

// The property frame of the current click zone: its name, position, hand
// cursor and click kind, and while the scene edits one of the zone's events
// that event's action, effect and audio popups.
class TClickZoneFrame : public TInteractiveFrame {
    Q_OBJECT
public:
    explicit TClickZoneFrame(QWidget* parent = nullptr);
    // Frees the panel's controls and makes the frame in it for the zone.
    static TClickZoneFrame* createFor(QWidget* panel, TKClickZone& zone);
    void setZone(TKClickZone* zone);
    TKClickZone* zone() const { return m_zone; }
    void updateEventPage() override;

    TToolBtn* btHand = nullptr;
    TPopupForm* pfBack = nullptr;
    TToolBtn* btEvClick = nullptr;
    TToolBtn* btEvDblClick = nullptr;
    TToolBtn* btEvRightClick = nullptr;
    TPopupForm* pfEffect = nullptr;

protected:
    TKBase* object() const override;

private:
    // Gives event e of every click zone of the project this effect.
    void applyEffectToAllZones(const std::string& effect, uint8_t loop, int e);

    TKClickZone* m_zone = nullptr;
};

} // namespace sc
