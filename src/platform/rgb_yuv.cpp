// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rgb_yuv.h"

#include <algorithm>

namespace sc {

namespace {

// BT.601 coefficients in 16.16 fixed point for 8-bit RGB in, per range: Y,
// Cb and Cr rows of R, G, B, then the offsets.
struct Matrix {
    // Each chroma row must sum to 0, so that greys give exactly 128. The Y row sums to 65536 in
    // kFull and 56284 in kStudio, which takes white to 255 and 235.
    int32_t yr, yg, yb, cbr, cbg, cbb, crr, crg, crb, yOffset;
};

// Studio range: the coefficients 65.481, 128.553, 24.966 (Y), -37.797,
// -74.203, 112.0 (Cb), 112.0, -93.786, -18.214 (Cr) over 255, offset 16.
constexpr Matrix kStudio = {16829, 33039, 6416, -9714, -19070, 28784, 28784, -24103, -4681, 16};
// Full range: 0.299, 0.587, 0.114; -0.168736, -0.331264, 0.5; 0.5,
// -0.418688, -0.081312; offset 0.
constexpr Matrix kFull = {19595, 38470, 7471, -11058, -21710, 32768, 32768, -27439, -5329, 0};

const Matrix& matrixOf(YuvRange range) {
    return range == YuvRange::Studio ? kStudio : kFull;
}

inline uint8_t clampByte(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// Rounds a 16.16 value to the nearest integer, halves up.
inline int32_t fixedRound(int32_t v) {
    // The shift rounds towards minus infinity, which negative chroma needs: -1.5 is -98304, and
    // (-98304 + 32768) >> 16 is -1.
    return (v + 32768) >> 16;
}

inline uint8_t luma(const Matrix& m, int r, int g, int b) {
    // The offset is a whole number and is added after rounding. Studio red 255: 16829 * 255 =
    // 4291395 rounds to 65, and 65 + 16 = 81.
    return clampByte(fixedRound(m.yr * r + m.yg * g + m.yb * b) + m.yOffset);
}

// Chroma of a colour sum of `n` pixels, the mean taken in fixed point.
inline void chroma(const Matrix& m, int r, int g, int b, int n, uint8_t& cb, uint8_t& cr) {
    // Dividing the weighted sum rather than the colours keeps the mean's fraction. Four pixels sum
    // to at most 1020 per channel, and 32768 * 1020 fits in 32 bits. The clamp is needed:
    // full-range pure blue rounds to 128, and 128 + 128 = 256 becomes 255.
    cb = clampByte(fixedRound((m.cbr * r + m.cbg * g + m.cbb * b) / n) + 128);
    cr = clampByte(fixedRound((m.crr * r + m.crg * g + m.crb * b) / n) + 128);
}

} // namespace

YuvSample rgbToYuv601(int red, int green, int blue, YuvRange range) {
    const Matrix& m = matrixOf(range);
    YuvSample s;
    s.y = luma(m, red, green, blue);
    chroma(m, red, green, blue, 1, s.cb, s.cr);
    return s;
}

void bgraToYuv420(const uint8_t* bgra, int stride, int width, int height, uint8_t* y, int yStride,
                  uint8_t* cb, int cbStride, uint8_t* cr, int crStride, YuvRange range) {
    const Matrix& m = matrixOf(range);
    for (int row = 0; row < height; row += 2) {
        const uint8_t* top = bgra + int64_t(row) * stride;
        // On the last row of an odd height there is no second row; yBottom is then null, and
        // twoRows guards its use.
        const bool twoRows = row + 1 < height;
        const uint8_t* bottom = twoRows ? top + stride : top;
        uint8_t* yTop = y + int64_t(row) * yStride;
        uint8_t* yBottom = twoRows ? yTop + yStride : nullptr;
        uint8_t* cbRow = cb + int64_t(row / 2) * cbStride;
        uint8_t* crRow = cr + int64_t(row / 2) * crStride;
        for (int col = 0; col < width; col += 2) {
            const int cols = col + 1 < width ? 2 : 1;
            // n ends as 4 for a whole block, 2 at an odd edge and 1 in the corner where both sides
            // are odd, so the mean is never diluted by absent pixels.
            int r = 0, g = 0, b = 0, n = 0;
            for (int dx = 0; dx < cols; ++dx) {
                const uint8_t* p = top + (col + dx) * 4;
                yTop[col + dx] = luma(m, p[2], p[1], p[0]);
                r += p[2];
                g += p[1];
                b += p[0];
                ++n;
                if (twoRows) {
                    const uint8_t* q = bottom + (col + dx) * 4;
                    yBottom[col + dx] = luma(m, q[2], q[1], q[0]);
                    r += q[2];
                    g += q[1];
                    b += q[0];
                    ++n;
                }
            }
            // Width 3 visits columns 0 and 2, which fill chroma columns 0 and 1.
            chroma(m, r, g, b, n, cbRow[col / 2], crRow[col / 2]);
        }
    }
}

void bgraToBgr24(const uint8_t* bgra, int stride, int width, int height, uint8_t* out,
                 int outStride, bool bottomUp) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = bgra + int64_t(row) * stride;
        // With height 3 and bottomUp, rows 0, 1, 2 land in rows 2, 1, 0. Only width * 3 bytes of
        // each output row are written; any padding up to outStride keeps its old content.
        uint8_t* q = out + int64_t(bottomUp ? height - 1 - row : row) * outStride;
        for (int col = 0; col < width; ++col, p += 4, q += 3) {
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
}

} // namespace sc
