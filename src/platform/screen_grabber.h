// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <memory>

namespace sc {

// Copies of the screen's pixels. Each grabber holds its own connection to the
// desktop and is used by one thread at a time, so a recording thread never
// waits for another thread's requests: make one per thread.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // The whole desktop (every monitor) in screen coordinates; empty when
    // there is none.
    virtual QRect screenRect() = 0;

    // Copies the screen area rect into image: rect's size, Format_ARGB32,
    // every alpha 255, and black where rect lies outside the screen. An image
    // that already has that size and format is reused without allocating.
    // The pointer is not in the copy. False when rect is empty or larger than
    // a picture may be (image untouched) or the copy failed (its pixels are
    // then undefined).
    virtual bool grab(const QRect& rect, QImage& image) = 0;

    // True while copies go through memory shared with the display server.
    virtual bool usesSharedMemory() const = 0;
};

// A grabber for the running desktop: in a Wayland session one that copies
// the screen the desktop shares (platform/screen_share.h), else X11 when a
// display can be opened, else one that copies nothing.
std::unique_ptr<ScreenGrabber> makeScreenGrabber();
std::unique_ptr<ScreenGrabber> makeNoneScreenGrabber();
// Nullptr when no display can be opened. Without allowSharedMemory (or when
// the server cannot attach our memory, as over a network) every copy is read
// through the connection, which is much slower.
std::unique_ptr<ScreenGrabber> makeX11ScreenGrabber(bool allowSharedMemory = true);
// Copies of the current screen share; nothing while there is none.
std::unique_ptr<ScreenGrabber> makeScreenShareGrabber();

} // namespace sc
