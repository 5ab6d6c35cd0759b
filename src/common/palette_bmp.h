// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sc {

// Uncompressed 8-bit palette BMP files (BITMAPFILEHEADER, BITMAPINFOHEADER,
// 256 palette entries, bottom-up rows padded to 4 bytes): the compact picture
// form of frame-store blocks.

// Appends the BMP file of `area` of the picture reduced to at most 256
// colours. Alpha is ignored (the picture is taken in its 24-bit form). A
// picture with 256 colours or fewer keeps its exact colours; others are
// quantised with libimagequant, without dithering. False (nothing appended)
// when the area is empty, lies outside the picture or quantisation fails.
bool appendPaletteBmp(const QImage& picture, const QRect& area, std::vector<uint8_t>& out);

// The BMP file of the whole picture; empty on failure.
std::vector<uint8_t> writePaletteBmp(const QImage& picture);

// Reads an uncompressed 8-bit BMP file into an opaque 32-bit picture. Every
// header field is checked against the bytes given and the picture-size caps;
// an error (picture untouched) on anything malformed.
Status readPaletteBmp(const uint8_t* data, size_t size, QImage& picture);

} // namespace sc
