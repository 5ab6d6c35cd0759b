// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/object_kinds.h"

#include <vector>

namespace sc {

// Adds the kinds that wait for the viewer (button, click zone).
void addInteractiveKinds(std::vector<TKObjectKindDescriptor>& kinds);

} // namespace sc
