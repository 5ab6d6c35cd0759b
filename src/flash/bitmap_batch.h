// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKMovie;
class TKStream;

// A picture made ready for a 256-colour bitmap character (DefineBitsLossless,
// format 3): its colour count and the level-9 zlib stream of its colour table
// and rows. Encoding needs no movie, so pictures can be encoded on several
// threads and added to the movie afterwards in their order.
struct EncodedBitmap256 {
    int width = 0;
    int height = 0;
    int colours = 0;
    std::vector<uint8_t> data;
    bool empty = false; // an empty picture: nothing is added
    std::string error;  // why the picture cannot be added; empty when it can
};

// The picture reduced to 256 colours (grey first when asked), as
// TKMovie::addBitmap256 does it. A large picture is compressed on several
// threads, as one zlib stream of pieces each deflated with the bytes before
// it as history.
EncodedBitmap256 encodeBitmap256(const QImage& bitmap, bool grey);
// An 8-bit palette picture (Format_Indexed8 with 1..256 colours); with
// `inPieces` a large one is compressed on several threads as above.
EncodedBitmap256 encodeLossless8(const QImage& bitmap8, bool inPieces = true);
// The parts `rects` of `picture`, each encoded as encodeBitmap256, spread over
// the processor's cores; the answers are in the order of `rects`.
std::vector<EncodedBitmap256> encodeBitmapParts256(const QImage& picture,
                                                   const std::vector<QRect>& rects, bool grey);

// A level-9 zlib stream of `size` bytes, made on several threads for large
// data as above (a small block in one run); empty on failure.
std::vector<uint8_t> zlibCompressBestInPieces(const void* data, size_t size);

// Adds an encoded picture and its rectangle shape at (x, y) to the movie and
// writes its caches as TKMovie::addBitmapLossless8 does. A picture that could
// not be encoded is reported to the movie; 0 when nothing was added.
uint16_t addEncodedBitmap256(TKMovie& movie, EncodedBitmap256 encoded, int x, int y,
                             const std::string& cacheFileName, TKStream* cacheStream);

} // namespace sc
