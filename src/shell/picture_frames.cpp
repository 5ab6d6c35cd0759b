// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/picture_frames.h"

#include "editor/ui/picture_choice.h"
#include "objects/blur.h"
#include "objects/hotkey.h"
#include "objects/image.h"
#include "objects/ui/blur_frame.h"
#include "objects/ui/hotkey_frame.h"
#include "objects/ui/image_frame.h"
#include "shell/main_window.h"
#include "timeline/ui/timeline_frame.h"

namespace sc {

namespace {

// Builds the property frame that suits an image, hotkey or blur object and links its signals to
// the main window. pictureObjectFrame() picks the frame by the object's dynamic type, and wired()
// makes the caption, timeline and thumbnails follow its changes. Without a main window the frame
// is returned unlinked.
template <class Frame> Frame* wired(Frame* frame) {
    if (TMainForm* window = mainForm()) {
        QObject::connect(frame, &Frame::projectModified, window,
                         [window] { window->updateCaption(); });
        QObject::connect(frame, &Frame::timelineRefreshRequested, window,
                         [window] { window->timeline().refresh(); });
        QObject::connect(frame, &Frame::thumbnailsChanged, window,
                         [window] { window->thumbnails().updateChanged(); });
    }
    return frame;
}

} // namespace

QWidget* pictureObjectFrame(TKBase& object, QWidget* panel) {
    if (auto* image = dynamic_cast<TKImage*>(&object)) {
        TImageForm* frame = wired(TImageForm::createFor(panel, *image));
        QObject::connect(frame, &TImageForm::pictureRequested, frame, [frame](TKImage* target) {
            // Only a picture that was really chosen emits projectModified, which reaches the
            // window's caption through the link made by wired().
            if (target && choosePictureFor(*target, target->sourceKind(), mainForm()))
                emit frame->projectModified();
        });
        return frame;
    }
    if (auto* hotkey = dynamic_cast<TKHotkey*>(&object))
        return wired(THotkeyFrame::createFor(panel, *hotkey));
    if (auto* blur = dynamic_cast<TKBlur*>(&object))
        return wired(TBlurFrame::createFor(panel, *blur));
    // Null tells the caller that the object is none of these three types.
    return nullptr;
}

} // namespace sc
