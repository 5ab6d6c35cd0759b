// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>

struct _XImage;

namespace sc {

// Writes the pixels of an X image into target at offset as opaque 0xAARRGGBB
// pixels (target must hold the image there). A 32-bit little-endian image
// with 8-bit red, green and blue masks at 16, 8 and 0 (the usual TrueColor
// visual) is copied row by row; any other layout goes through its channel
// masks pixel by pixel, which `generic` forces for every image.
void copyXImagePixels(_XImage* img, QImage& target, QPoint offset, bool generic = false);

} // namespace sc
