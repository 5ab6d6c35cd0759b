// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

class TKBase;
class TKCursorGroup;
class TKSlide;

// Steps shared by the generators that turn recorded actions into objects
// and character tracks.

// Places a span of end - start frames around the end of the recorded
// motion: most of it before the motion ends (three quarters of the motion
// with makeSpace, all of it without), the rest after. With makeSpace, when
// the rest would outlast the recorded change shown at the motion's end,
// frames are inserted there so that the next change comes after the span.
// The frame store grows to the span's end.
void makeSpaceForObject(TKSlide& slide, const TKCursorGroup& motion, bool makeSpace, int32_t& start,
                        int32_t& end);

// Moves the object among the scene's attached objects to the place of the
// first of them, each other attached object one place up; detached objects
// keep their indexes. Nothing when the object is not attached.
void sendBehindAttachedObjects(TKSlide& slide, TKBase& object);

} // namespace sc
