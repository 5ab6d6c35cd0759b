// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace sc {

// A skin is the picture of an object's frame, drawn to any size by keeping
// its four corners and stretching its middle row and column. Two magenta
// pixels (red 255, green 0, blue 0, any alpha) mark the text area: one in
// the top-left quarter gives the left and top margins, one in the
// bottom-right quarter the right and bottom margins by its distance to those
// edges.
struct SkinMargins {
    int left = 5;
    int top = 5;
    int right = 5;
    int bottom = 5;
    bool operator==(const SkinMargins&) const = default;
};

// Finds the two markers (5 on each side where one is missing) and erases
// them with the colour of a neighbour, so they are not drawn.
SkinMargins findSkinMargins(QImage& skin);

// Draws the skin over the whole target: corners kept, edges and centre
// stretched. With blend the skin is drawn over the target's pixels by its
// alpha, else its pixels replace them.
void drawSkinScaled(QImage& target, const QImage& skin, bool blend = false);

} // namespace sc
