// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/shell_panels.h"

namespace sc {

// Installs the character direction panel and the scene's character page.
void wireCharacterPanel(ShellPanelFactories& panels);

} // namespace sc
