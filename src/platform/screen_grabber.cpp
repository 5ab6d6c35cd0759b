// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen_grabber.h"

#include "platform/desktop_session.h"

namespace sc {

namespace {

// Picks a screen grabber for the running desktop, with a fallback that has an empty screen and
// fails each copy.
class NoneScreenGrabber final : public ScreenGrabber {
public:
    QRect screenRect() override { return QRect(); }
    bool grab(const QRect&, QImage&) override { return false; }
    bool usesSharedMemory() const override { return false; }
};

} // namespace

std::unique_ptr<ScreenGrabber> makeNoneScreenGrabber() {
    return std::make_unique<NoneScreenGrabber>();
}

std::unique_ptr<ScreenGrabber> makeScreenGrabber() {
    // Wayland is tested first because an X11 display often exists there too, through Xwayland,
    // whose root window does not show the Wayland desktop.
    if (isWaylandSession())
        return makeScreenShareGrabber();
    std::unique_ptr<ScreenGrabber> x11 = makeX11ScreenGrabber();
    return x11 ? std::move(x11) : makeNoneScreenGrabber();
}

} // namespace sc
