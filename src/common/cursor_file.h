// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screen_cursor.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sc {

// Side of the pictures made from cursor files.
constexpr int kCursorPictureSide = 32;

// Combines an icon's colour picture and its mask picture (white where the
// icon is transparent) into one picture with alpha: the colour picture's own
// alpha when any of it is not 0, else the inverted mask by its intensity.
// False when either picture is empty or their sizes differ.
bool iconBitmapsToBitmap32(const QImage& colour, const QImage& mask, QImage& picture);

// Reads a cursor (".cur") or icon (".ico") file held in memory: the entry
// nearest 32 x 32 (the deepest colour on a tie) as a 32 x 32 picture with
// alpha, and its hot spot (0, 0 for icons). Fully transparent pixels are 0.
// False, outputs untouched, for a damaged or foreign file.
bool readCursorData(const uint8_t* data, size_t size, QImage& picture, int& hotX, int& hotY);

// Reads the first frame of an animated cursor (".ani", a RIFF "ACON" file)
// held in memory, as readCursorData does; false for a damaged file.
bool readAnimatedCursorData(const uint8_t* data, size_t size, QImage& picture, int& hotX,
                            int& hotY);

// Reads a cursor, icon or animated cursor file (see readCursorData).
bool cursorFileToBitmap32(const std::string& fileName, QImage& picture, int& hotX, int& hotY);

// A cursor file of one entry: the picture as a 32-bit DIB with its AND mask
// (set where alpha is 0) and the hot spot clamped into the picture. Empty
// for an empty picture or one above 256 pixels on a side.
std::vector<uint8_t> cursorFileData(const QImage& picture, int hotX, int hotY);
bool writeCursorFile(const std::string& fileName, const QImage& picture, int hotX, int hotY);

// A pointer image of the desktop as a picture of its own size, with its hot
// spot. False for an empty image.
bool cursorToBitmap32Alpha(const CursorImage& cursor, QImage& picture, int& hotX, int& hotY);

// The pointer shown on the screen now; false when the desktop gives none.
bool captureScreenCursor(QImage& picture, int& hotX, int& hotY);

// The desktop's picture of a standard pointer shape; false when it has none.
bool screenCursorToBitmap32(StandardCursor shape, QImage& picture, int& hotX, int& hotY);

} // namespace sc
