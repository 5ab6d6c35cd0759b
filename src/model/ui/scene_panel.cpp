// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ui/scene_panel.h"
