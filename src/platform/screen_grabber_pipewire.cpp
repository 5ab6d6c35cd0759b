// SPDX-License-Identifier: GPL-3.0-or-later
// Screen copies in a Wayland session: the newest picture of the screen that
// the desktop shares with this program (platform/screen_share.h).
#include "platform/screen_grabber.h"
#include "platform/screen_share.h"

namespace sc {

namespace {

constexpr int kMaxSide = 16384;

class ScreenShareGrabber final : public ScreenGrabber {
public:
    QRect screenRect() override {
        const std::shared_ptr<ScreenShare> share = currentScreenShare();
        return share ? share->sourceRect() : QRect();
    }

    bool grab(const QRect& rect, QImage& image) override {
        if (rect.isEmpty() || rect.width() > kMaxSide || rect.height() > kMaxSide)
            return false;
        const std::shared_ptr<ScreenShare> share = currentScreenShare();
        return share && !share->ended() && share->grab(rect, image);
    }

    bool usesSharedMemory() const override { return true; }
};

} // namespace

std::unique_ptr<ScreenGrabber> makeScreenShareGrabber() {
    return std::make_unique<ScreenShareGrabber>();
}

} // namespace sc
