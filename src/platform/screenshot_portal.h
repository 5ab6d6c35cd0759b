// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/portal_client.h"

#include <QImage>
#include <QString>

namespace sc {

// A still picture of the whole desktop through the desktop portal's
// Screenshot interface (Wayland): opaque Format_ARGB32. With interactive
// the desktop lets the user choose what to take. An error when the desktop
// refuses or offers no screen shots (Cancelled when the user declined).
Result<QImage> portalScreenshot(bool interactive = false, const PortalAddress& address = {});

} // namespace sc
