// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace sc {

class TKBase;

// The display name of an action code as the Action popup shows it ("None",
// "Continue", ..., "JavaScript").
QString actionDisplayName(uint8_t code);
// The effect as the Effect popup shows it: its name up to the first "%",
// "(none)" as "None", the first letter in upper case.
QString effectDisplayName(const std::string& effect);

// Runs step on every top-level object of every scene of the source's
// project inside the progress window titled title; a scene where step
// answered true gets its thumbnail redrawn. False when cancelled or when
// the source belongs to no project.
bool applyToProjectObjects(TKBase& source, const QString& title,
                           const std::function<bool(TKBase& object)>& step);

// What the property frames of buttons and click zones share: the name and
// position at the left, the hint or, while the scene edits one of the
// object's events, the panel with that event's Action and Audio popups.
class TInteractiveFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 30;

    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* paction = nullptr;
    TPopupForm* pfAction = nullptr;
    TPopupForm* pfAudio = nullptr;

    // Shows the event popups for the event the scene edits (none: the hint).
    virtual void updateEventPage();

signals:
    void projectModified();
    // The timeline shows the object's name anew.
    void timelineRefreshRequested();
    // Thumbnails of scenes an apply-to-all step changed must be drawn again.
    void thumbnailsChanged();

protected:
    // eventsLeft: where the hint and the event panel start.
    TInteractiveFrame(const char* name, int eventsLeft, QWidget* parent);
    // The object shown (null before one is set).
    virtual TKBase* object() const = 0;
    // The events the kind shows (the button has no event 2).
    virtual bool showsEvent(int e) const { return e >= 1 && e <= 3; }
    // The values of a newly shown object into the shared controls.
    void loadCommon();
    void markModified();
    bool m_loading = false;

private:
    QPointer<QWidget> m_positionPage;
    QPointer<QWidget> m_audioPage;
};

} // namespace sc
