// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

// The value ranges of YCbCr pictures: studio range (Y 16..235, Cb and Cr
// 16..240), the range of H.264, WMV and MPEG-4 video; full range (0..255),
// the range of JPEG and so of MJPEG.
enum class YuvRange { Studio, Full };

// One converted sample triple.
struct YuvSample {
    uint8_t y = 0, cb = 0, cr = 0;
};

// The BT.601 conversion of one RGB colour.
YuvSample rgbToYuv601(int red, int green, int blue, YuvRange range);

// Converts a picture of 32-bit pixels (blue in the lowest byte, alpha
// ignored, rows `stride` bytes apart) into planar 4:2:0 YCbCr with the
// BT.601 matrix. Chroma is taken from the mean colour of each 2 x 2 block; a
// block cut by an odd right or bottom edge uses the pixels it has. The chroma
// planes are (width + 1) / 2 by (height + 1) / 2.
void bgraToYuv420(const uint8_t* bgra, int stride, int width, int height, uint8_t* y, int yStride,
                  uint8_t* cb, int cbStride, uint8_t* cr, int crStride, YuvRange range);

// Converts the same pictures into packed 24-bit pixels (blue first); with
// bottomUp the last row comes first, as DIBs store them.
void bgraToBgr24(const uint8_t* bgra, int stride, int width, int height, uint8_t* out,
                 int outStride, bool bottomUp);

} // namespace sc
