// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>

namespace sc {

// Pictures are QImage in Format_ARGB32 (not premultiplied). On little-endian
// hosts each pixel is the bytes blue, green, red, alpha and rows run top to
// bottom with no padding: exactly the layout every stored picture uses, so
// pixel blocks are copied to and from files byte for byte.
constexpr QImage::Format kBitmapFormat = QImage::Format_ARGB32;

// Largest width or height accepted from any file.
constexpr int64_t kMaxBitmapSide = 16384;

// True when a picture of w x h may be allocated (both in 1..kMaxBitmapSide).
inline bool bitmapSizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide;
}

// Byte size of the pixels of a w x h picture, in 64 bits. Sizes read from a
// file can be anything: a negative or absurd side answers INT64_MAX, which no
// "bytes remaining" check accepts.
inline int64_t bitmapByteSize(int64_t w, int64_t h) {
    constexpr int64_t kSideLimit = int64_t(1) << 30;
    if (w < 0 || h < 0 || w > kSideLimit || h > kSideLimit)
        return INT64_MAX;
    return w * h * 4;
}

// A zero-filled (transparent black) picture; a null image when w or h is 0.
inline QImage newBitmap(int w, int h) {
    if (w <= 0 || h <= 0)
        return QImage();
    QImage img(w, h, kBitmapFormat);
    img.fill(0);
    return img;
}

// The picture in the stored format (converting only when it is not).
inline QImage toBitmapFormat(const QImage& img) {
    return img.isNull() || img.format() == kBitmapFormat ? img : img.convertToFormat(kBitmapFormat);
}

inline bool isEmptyBitmap(const QImage& img) {
    return img.isNull() || img.width() == 0 || img.height() == 0;
}

} // namespace sc
