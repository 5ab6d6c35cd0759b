// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace sc {

// A pixel rectangle; right and bottom are exclusive.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

using RectsArray = std::vector<PixelRect>;

// Pictures are compared as 32-bit pixel values, alpha included. Pictures not
// in the stored format are converted first.

// True when both pictures exist, are not empty, have the same size and differ
// in at most `tolerance` pixels; 0 asks for identical pixels.
bool sameBitmaps(const QImage& a, const QImage& b, int64_t tolerance = 0);

// True when both pictures have the same width and row `row` (which must exist
// in both) is equal.
bool sameBitmapRow(const QImage& a, const QImage& b, int row);

// True when both pictures have the same width and the pixels of `column` from
// row `top` up to but not including row `bottom` are equal. Rows outside
// either picture make the answer false.
bool sameBitmapColumn(const QImage& a, const QImage& b, int column, int bottom, int top);

// Rectangles in which `current` differs from `previous`: horizontal bands of
// consecutive differing rows, each cut into runs of differing columns; runs at
// most 5 equal columns apart are merged. Listed band by band from top to
// bottom, left to right within a band; they never overlap. When the sizes
// differ the whole of `current` is one rectangle.
void findChangedRects(const QImage& previous, const QImage& current, RectsArray& rects);
RectsArray findChangedRects(const QImage& previous, const QImage& current);

} // namespace sc
