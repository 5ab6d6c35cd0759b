// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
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

// As addEncodedBitmap256 with a cache stream, but a picture identical to one
// added this way before reuses that bitmap character, and at the same place
// its shape too: a picture that comes back (a blinking caret, a toggling
// button) costs no new characters. The cache stream still receives the
// picture's record.
uint16_t addSharedBitmap256(TKMovie& movie, EncodedBitmap256 encoded, int x, int y,
                            TKStream* cacheStream);
// The next record of a cache stream (x, y, width, height, colour count,
// compressed size, data), shared as above. A damaged record is reported, 0
// is returned and the stream is left at its end, as
// TKMovie::addLosslessFromStream does.
uint16_t addSharedLosslessFromStream(TKMovie& movie, TKStream& stream);

// Pictures encoded as encodeBitmap256, started on the encoding helpers at
// once, so that the caller can prepare more work meanwhile; take() waits for
// them, the calling thread helping. The destructor waits too.
class TKBitmapEncodeBatch {
public:
    TKBitmapEncodeBatch(std::vector<QImage> pictures, bool grey);
    ~TKBitmapEncodeBatch();
    TKBitmapEncodeBatch(const TKBitmapEncodeBatch&) = delete;
    TKBitmapEncodeBatch& operator=(const TKBitmapEncodeBatch&) = delete;

    // The encoded pictures in the order given; once.
    std::vector<EncodedBitmap256> take();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace sc
