// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/hotkeys.h"
#include "platform/portal_client.h"

#include <QString>
#include <memory>

namespace sc {

// Hotkeys through the desktop portal's GlobalShortcuts interface; nullptr
// when the portal does not offer it.
std::unique_ptr<Hotkeys> makePortalHotkeys(const PortalAddress& address = {});

// Whether the desktop portal offers global shortcuts.
bool portalOffersGlobalShortcuts(const PortalAddress& address = {});

// The trigger the portal is asked for ("CTRL+SHIFT+F5"); empty for a key
// without a name.
QString portalShortcutTrigger(uint16_t key, int modifiers);

} // namespace sc
