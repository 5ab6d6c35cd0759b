// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hotkeys.h"

#include "platform/desktop_session.h"
#include "platform/hotkeys_portal.h"

namespace sc {

namespace {

// Chooses the hotkey backend by session type, and falls back to this one, which ignores changes
// and answers Unavailable, so makeHotkeys() never returns null.
class NoneHotkeys final : public Hotkeys {
public:
    void setCallback(Callback) override {}
    HotkeyStatus registerHotkey(int, uint16_t, int) override { return HotkeyStatus::Unavailable; }
    void unregisterHotkey(int) override {}
    void unregisterAll() override {}
    HotkeyStatus probe(uint16_t, int) override { return HotkeyStatus::Unavailable; }
};

} // namespace

std::unique_ptr<Hotkeys> makeNoneHotkeys() {
    return std::make_unique<NoneHotkeys>();
}

std::unique_ptr<Hotkeys> makeHotkeys() {
    if (isWaylandSession()) {
        // X11 is not tried here when the portal is absent: grabs through Xwayland would miss keys
        // typed into Wayland windows.
        std::unique_ptr<Hotkeys> portal = makePortalHotkeys();
        return portal ? std::move(portal) : makeNoneHotkeys();
    }
    std::unique_ptr<Hotkeys> x11 = makeX11Hotkeys();
    return x11 ? std::move(x11) : makeNoneHotkeys();
}

} // namespace sc
