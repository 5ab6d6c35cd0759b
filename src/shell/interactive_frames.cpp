// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/interactive_frames.h"

#include "objects/button.h"
#include "objects/click_zone.h"
#include "objects/edit_box.h"
#include "objects/ui/button_frame.h"
#include "objects/ui/click_zone_frame.h"
#include "objects/ui/edit_box_frame.h"
#include "shell/main_window.h"
#include "timeline/ui/timeline_frame.h"

namespace sc {

// Tries the object as a button, then as an edit box, then as a click zone, and creates the
// matching frame in the given panel. The frame's signals are then tied to the main window, so an
// edit updates the caption, the timeline and, for buttons and edit boxes, the thumbnails.
QWidget* interactiveObjectFrame(TKBase& object, QWidget* panel) {
    if (auto* button = dynamic_cast<TKButton*>(&object)) {
        TButtonFrame* frame = TButtonFrame::createFor(panel, *button);
        if (TMainForm* window = mainForm()) {
            // The window is the context object, so Qt drops the connection when either the frame
            // or the window is destroyed, and the captured pointer is not used after that.
            QObject::connect(frame, &TButtonFrame::projectModified, window,
                             [window] { window->updateCaption(); });
            QObject::connect(frame, &TButtonFrame::timelineRefreshRequested, window,
                             [window] { window->timeline().refresh(); });
            QObject::connect(frame, &TButtonFrame::thumbnailsChanged, window,
                             [window] { window->thumbnails().updateChanged(); });
        }
        return frame;
    }
    if (auto* edit = dynamic_cast<TKEdit*>(&object)) {
        TEditFrame* frame = TEditFrame::createFor(panel, *edit);
        // Without a main window the frame is still created and returned, only unconnected.
        if (TMainForm* window = mainForm()) {
            QObject::connect(frame, &TEditFrame::projectModified, window,
                             [window] { window->updateCaption(); });
            QObject::connect(frame, &TEditFrame::timelineRefreshRequested, window,
                             [window] { window->timeline().refresh(); });
            QObject::connect(frame, &TEditFrame::thumbnailsChanged, window,
                             [window] { window->thumbnails().updateChanged(); });
        }
        return frame;
    }
    auto* zone = dynamic_cast<TKClickZone*>(&object);
    // Other kinds leave here before any frame is created.
    if (!zone)
        return nullptr;
    TClickZoneFrame* frame = TClickZoneFrame::createFor(panel, *zone);
    if (TMainForm* window = mainForm()) {
        QObject::connect(frame, &TClickZoneFrame::projectModified, window,
                         [window] { window->updateCaption(); });
        QObject::connect(frame, &TClickZoneFrame::timelineRefreshRequested, window,
                         [window] { window->timeline().refresh(); });
    }
    return frame;
}

} // namespace sc
