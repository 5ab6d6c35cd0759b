// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap.h"

#include <QRgb>
#include <QSize>
#include <array>
#include <string>

namespace sc {

// Pictures are in the stored format (common/bitmap.h); colours written
// 0xAARRGGBB are such pixels (QRgb).

// Every pixel equal to key (all 32 bits) gets alpha 0, every other pixel
// alpha 255; colour bytes stay.
void makeColorTransparent(QImage& picture, QRgb key);

// Alpha-weighted box blur of window 2 x radius + 1, rows then columns, each
// passes times. Nothing for radius <= 0.
void blurBitmap(QImage& picture, int radius, int passes);

// Sharpens with the 3 x 3 kernel -1 around 16, divisor 8; alpha and the
// outer border stay.
void sharpenBitmap(QImage& picture);

// Adds the offsets to each pixel's hue, saturation and lightness (each 0..1,
// the result clamped to 0..1); alpha stays.
void adjustBitmapHSL(QImage& picture, float hueOffset, float saturationOffset,
                     float lightnessOffset);

// Size of a width x height picture fitted into a box, keeping its aspect:
// unchanged when it fits; never below 1 x 1 for a picture that has pixels.
QSize fitSizeInBox(int width, int height, int boxWidth, int boxHeight);
inline QSize fitSizeInBox(const QImage& picture, int boxWidth, int boxHeight) {
    return picture.isNull() ? QSize(0, 0)
                            : fitSizeInBox(picture.width(), picture.height(), boxWidth, boxHeight);
}

// Resamples the picture (Mitchell filter) to w x h; transparent pixels of the
// result are transparent white.
QImage resampleBitmap(const QImage& picture, int width, int height);

// Replaces the picture by its fitted size when that differs; pictures that
// fit are not enlarged.
void shrinkBitmapToFit(QImage& picture, int boxWidth, int boxHeight);

// Paints the box of text and shape objects into the whole picture: cleared to
// transparent white, a fill of fillA (or a vertical gradient from fillA to
// fillB) at fillAlpha, optionally a soft shadow around it (or only its
// margin), and borderWidth frames of borderColour.
void paintFilledBox(QImage& picture, QRgb borderColour, int borderWidth, bool gradient, QRgb fillA,
                    QRgb fillB, int fillAlpha, bool shadow, bool shadowMarginOnly);

// Extensions of the image save dialog's filters, index 0..3.
inline constexpr std::array<const char*, 4> kImageFileExtensions = {".bmp", ".jpg", ".gif", ".png"};

// Filter text of the image save dialog (Qt's "name (*.x);;..." form).
std::string imageSaveDialogFilter();

// The name chosen in the image save dialog, given the 1-based filter index:
// kept when its extension is one of the image extensions (or ".jpeg"), else
// the chosen filter's extension appended.
std::string completeImageFileName(const std::string& chosenName, int filterIndex);

// Saves by the file name's extension (any case): ".bmp", ".jpg" or ".jpeg"
// (quality 98), ".gif", ".png". Any other extension saves nothing and
// answers false. Pictures are saved opaque; a failed write leaves an
// existing file as it was.
bool saveBitmap32ToFile(const QImage& picture, const std::string& fileName);
bool saveBitmap32AsBmp(const QImage& picture, const std::string& fileName);
bool saveBitmap32AsJpeg(const QImage& picture, const std::string& fileName, int quality);
bool saveBitmap32AsGif(const QImage& picture, const std::string& fileName);
bool saveBitmap32AsPng(const QImage& picture, const std::string& fileName);

// Reads an image file of any supported format (decided by its content) into
// the stored format. False, picture untouched, when it cannot be read or is
// larger than the size cap.
bool loadBitmapFile(const std::string& fileName, QImage& picture);

} // namespace sc
