// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace sc {

// Straight-alpha "over" of the overlay onto the target at (x, y), clipped.
void blendPictureInto(QImage& target, const QImage& overlay, int x, int y);
// Copies the picture over the target at (x, y), clipped.
void copyPictureInto(QImage& target, const QImage& picture, int x, int y);

} // namespace sc
