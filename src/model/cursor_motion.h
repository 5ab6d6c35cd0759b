// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/path_kind.h"

#include <cstdint>
#include <string>

namespace sc {

// Click kinds at the end of a cursor motion.
constexpr uint8_t kClickNone = 0;
constexpr uint8_t kClickSingle = 1;
constexpr uint8_t kClickDouble = 4;

// A time or coordinate truncated toward zero, saturated to the int32 range
// (NaN gives 0), so stored values far out of range never overflow.
int32_t truncToInt(double v);

// Truncated distance between two positions.
int64_t truncDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// Frames an added cursor move lasts: max(5, distance x 60 div 1280), so a
// move of 1280 pixels takes two seconds.
int getCursorMoveDuration(int x1, int y1, int x2, int y2);

// Position of a move from (x1, y1) at t1 to (x2, y2) at t2 at time t. Eased:
// it starts at twice the mean speed and decelerates to rest at the end
// (fraction 2u - u^2 of the way); else linear. Coordinates are truncated.
// The start when both ends are the same or t2 <= t1.
void cursorMoveAt(int x1, int y1, double t1, int x2, int y2, double t2, double t, bool eased,
                  int& x, int& y);

// What adding a cursor motion did.
enum class AddMotionResult {
    Added,
    // The frame lies inside a motion: nothing changed.
    InsideMotion,
    // The move would last a frame or less: nothing changed.
    NotEnoughTime,
};

// The message the user sees for a refused motion (empty for Added).
std::string addMotionMessage(AddMotionResult result);

// What the cursor property frame shows for the selected motion.
struct TKCursorsFrameState {
    // A motion is selected; the rest is meaningful only then.
    bool valid = false;
    std::string name;
    bool clickDown = false;
    bool doubleClickDown = false;
    bool effectEnabled = false;
    bool alignPreviousVisible = false;
    bool alignNextVisible = false;
    bool alignVisible = false;
};

} // namespace sc
