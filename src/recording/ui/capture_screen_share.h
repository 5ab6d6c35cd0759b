// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

namespace sc {

// What the desktop offers a take beyond the screen itself. An X11 desktop
// offers everything; a Wayland one shows programs neither the screen nor
// other windows nor global input, so much of it comes through the desktop
// portal and the input devices, or not at all.
struct CaptureDesktopOffer {
    // The capture window can sit over the area it records. Where it cannot,
    // the desktop shares a screen (CaptureScreenShare) and the area is
    // chosen on that screen.
    bool framesTheArea = true;
    // Clicks and the pointer's way can be heard; key presses can be.
    bool clicks = true;
    bool keys = true;
    // System-wide hotkeys can be had.
    bool hotkeys = true;
    // Other programs' windows can be listed, fitted to and followed.
    bool windowList = true;
    bool showDesktop = true;
};

// The offer of the running desktop.
CaptureDesktopOffer desktopCaptureOffer();

// The screen (or window) a Wayland desktop shares with the capture window:
// asked for through the desktop's own dialog, which a stored token may
// spare the next time. While it is shared, the screen grabbers, the pointer
// and the cursor images of the program read it. Used on the GUI thread.
class CaptureScreenShare {
public:
    virtual ~CaptureScreenShare() = default;
    // Asks the desktop for a screen, or a window; fresh forgets the stored
    // choice, so the desktop asks again. done comes on the GUI thread, with
    // an empty error when the screen is shared (and "cancelled" when the
    // user declined).
    virtual void request(bool window, bool fresh,
                         std::function<void(const QString& error, bool cancelled)> done) = 0;
    // The shared picture in screen coordinates; empty while none is shared
    // (also once the desktop ended the share).
    virtual QRect source() const = 0;
    // The desktop hands the pointer over beside the picture (else it is
    // drawn into the picture).
    virtual bool pointerIsData() const = 0;
    // The desktop's dialog can offer single windows.
    virtual bool windowsOffered() const = 0;
    // A picture of the whole shared screen now.
    virtual bool still(QImage& picture) = 0;
};

// The desktop portal's share (stored tokens beside the settings record), or
// nullptr where the desktop needs none.
std::unique_ptr<CaptureScreenShare> makeDesktopScreenShare();

// Where the restore token of the portal's share is kept: its own value
// beside the settings record, never inside it.
inline constexpr char kScreenShareTokenValue[] = "ScreenCastToken";

} // namespace sc
