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

// Makes the popup a frame's "Position" button: its glyph and hint, enabled
// while the page is plugged in. Opening it shows the page for the object
// (none while object answers null); closing it frees the page and calls
// changed when the page changed the object.
void preparePositionPopup(TPopupForm& popup, std::function<TKBase*()> object,
                          std::function<void()> changed);

} // namespace sc
