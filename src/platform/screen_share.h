// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/pipewire_frames.h"
#include "platform/portal_client.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace sc {

// Source kinds and pointer modes of the desktop portal's screen casts.
inline constexpr uint32_t kShareMonitor = 1;
inline constexpr uint32_t kShareWindow = 2;
inline constexpr uint32_t kCursorHidden = 1;
inline constexpr uint32_t kCursorEmbedded = 2;
inline constexpr uint32_t kCursorMetadata = 4;

// A screen (or a window) that the desktop shares with this program, where
// programs cannot copy the screen themselves (Wayland). Its pictures keep
// coming while it is open; every member is thread-safe.
class ScreenShare {
public:
    virtual ~ScreenShare() = default;
    // Where the shared picture lies in screen coordinates.
    virtual QRect sourceRect() = 0;
    // Waits up to waitMs for the first picture; false when none came. A
    // desktop may send the first picture only once something on the screen
    // changes.
    virtual bool waitForPicture(int waitMs) = 0;
    // The newest picture's area rect (screen coordinates), as
    // ScreenGrabber::grab gives it.
    virtual bool grab(const QRect& rect, QImage& image) = 0;
    // The pointer as the desktop describes it beside the pictures (screen
    // coordinates); false when it does not, and the pointer is then drawn
    // into the pictures or not shown at all.
    virtual bool pointer(StreamCursorState& state) = 0;
    virtual bool pointerIsData() const = 0;
    // True once the desktop ended the share (or it failed).
    virtual bool ended() = 0;
};

// The share that the screen grabbers, the pointer and the cursor images of
// this process read in a Wayland session: the capture window installs it
// while it is open. Nullptr when there is none.
void setCurrentScreenShare(std::shared_ptr<ScreenShare> share);
std::shared_ptr<ScreenShare> currentScreenShare();

// What the installed portal offers for screen casts.
struct ScreenCastOffer {
    bool available = false;
    uint32_t version = 0;
    uint32_t sourceTypes = 0;
    uint32_t cursorModes = 0;
};
ScreenCastOffer screenCastOffer(PortalConnection& portal);

struct ScreenShareRequest {
    // kShareMonitor, kShareWindow or both: what the desktop's dialog offers.
    uint32_t types = kShareMonitor;
    // Given back by an earlier share, so that the desktop need not ask again.
    QString restoreToken;
    // Pictures per second the stream should bring at most.
    int maxRate = 30;
    // How long the desktop's dialog may take.
    int timeoutMs = 300000;
};

struct ScreenShareResult {
    std::shared_ptr<ScreenShare> share;
    ScreenCastOffer offer;
    // The token for the next request (empty when the desktop gave none).
    QString restoreToken;
    // The user declined in the desktop's dialog.
    bool cancelled = false;
    QString error;
};

// Asks the desktop to share a screen through the portal's ScreenCast
// interface and opens its PipeWire stream. Runs on the portal connection's
// thread and calls done there; the share keeps the connection.
void openScreenShareAsync(std::shared_ptr<PortalConnection> portal, ScreenShareRequest request,
                          std::function<void(ScreenShareResult)> done);

// The stream of a screen cast the portal granted: the PipeWire remote's
// file descriptor (taken over) and the stream's node; the portal session is
// closed when the share ends. An error when it cannot connect.
struct ScreenCastGrant {
    QString session;
    uint32_t node = 0;
    QPoint position;
    QSize size;
    uint32_t cursorMode = kCursorEmbedded;
    int pipewireFd = -1;
};
Result<std::shared_ptr<ScreenShare>> openPipeWireShare(std::shared_ptr<PortalConnection> portal,
                                                       ScreenCastGrant grant, int maxRate);

} // namespace sc
