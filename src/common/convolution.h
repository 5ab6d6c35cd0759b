// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <array>
#include <cstdint>

namespace sc {

// A 3 x 3 kernel in row order: top-left, top, top-right, left, centre, right,
// bottom-left, bottom, bottom-right.
using Kernel3x3 = std::array<int32_t, 9>;

// Filters the red, green and blue of every interior pixel in place:
// value = (sum of kernel x neighbour) / divisor, truncated toward zero and
// clamped to 0..255, read from an unmodified copy. Alpha and the outer border
// are kept. A divisor of 0, or a picture narrower or lower than 3 pixels,
// leaves it unchanged. The picture ends up in the stored 32-bit format.
void convolve3x3(const Kernel3x3& kernel, uint16_t divisor, QImage& bitmap);

} // namespace sc
