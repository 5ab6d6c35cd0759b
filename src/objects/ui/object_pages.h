// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QImage;
class QWidget;

namespace sc {

class TKBase;
class TPopupForm;
class TPopupWindow;

// A page that another subsystem gives the objects' property frames, opened
// in one of their popups. A page without create leaves its popup disabled.
struct TObjectPage {
    // Builds the page into the popup for the object; null shows nothing.
    std::function<QWidget*(TPopupWindow& popup, TKBase& object)> create;
    // Frees the page; true when it changed the object.
    std::function<bool(QWidget* page)> close;
};

// The position page of every object kind (filled at start-up).
TObjectPage& objectPositionPage();

class TPopupForm;

// Makes the position popup button of a property frame at (x, y): disabled
// while no page is plugged in; it shows the page for the frame's object
// (object() null: none) and frees it on close, running changed() when the
// page changed the object.
TPopupForm* makePositionPopup(QWidget* frame, int x, int y, std::function<TKBase*()> object,
                              std::function<void()> changed);

} // namespace sc
