// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sc {

// Total pixels of the rectangles (overlaps counted twice).
int64_t rectsArea(std::span<const PixelRect> rects);
// The smallest rectangle around all of them (all zero for none).
PixelRect rectsBounds(std::span<const PixelRect> rects);

// At most `maxParts` rectangles that together cover every rectangle given:
// the changes of one picture written as few pictures. The rectangles are
// split into groups where that saves a good part of the area of their
// bounding box, and each group becomes its bounding box; boxes may overlap.
// A movie character costs an ID and a tag's overhead, so a scattered change
// is worth several boxes only when they leave much unchanged area out.
std::vector<PixelRect> coverRects(std::span<const PixelRect> rects, int maxParts);

} // namespace sc
