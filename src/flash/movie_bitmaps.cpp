// SPDX-License-Identifier: GPL-3.0-or-later
// TKMovie: bitmap characters (32-bit, JPEG, 256-colour), their caches and
// image buttons.
#include "flash/movie.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/typed_stream.h"
#include "flash/bitmap_batch.h"
#include "flash/bitmap_coding.h"
#include "flash/swf_bitmap.h"
#include "flash/swf_button.h"
#include "platform/atomic_file.h"

#include <cstring>
#include <fstream>
#include <system_error>

namespace sc {

namespace {

// Largest side a bitmap character can have: the SWF fields are 16 bits and
// pictures are capped below that.
bool characterSizeAllowed(int64_t w, int64_t h) {
    return bitmapSizeAllowed(w, h) && w <= 0xFFFF && h <= 0xFFFF;
}

std::string sizeText(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Reads a whole file of at most `cap` bytes.
Status readCacheFile(const std::string& name, uint64_t cap, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // A directory or other special file counts as missing too.
    if (!std::filesystem::is_regular_file(name, ec))
        return {ErrorKind::Missing, "Cache file not found: " + name};
    uint64_t size = std::filesystem::file_size(name, ec);
    if (ec)
        return {ErrorKind::Io, "Cache file cannot be read: " + name};
    // Checked before the buffer is sized, so an oversized file takes no memory.
    if (size > cap)
        return {ErrorKind::TooLarge, "Cache file is too large: " + name};
    bytes.resize(size_t(size));
    std::ifstream in(name, std::ios::binary);
    // A file that became shorter after its size was taken fails here instead of giving partial
    // data. The buffer may then hold leftovers, so callers must go by the status.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return {ErrorKind::Io, "Cache file cannot be read: " + name};
    return {};
}

} // namespace

// An empty picture gives 0 without a report, an oversized one gives 0 with a report. Otherwise two
// characters are added, the bitmap and then its rectangle, and the rectangle's ID is returned.
uint16_t TKMovie::addBitmap32(const QImage& bitmap, int x, int y, bool colorKey) {
    if (isEmptyBitmap(bitmap))
        return 0;
    if (!characterSizeAllowed(bitmap.width(), bitmap.height())) {
        reportError("Picture of " + sizeText(bitmap.width(), bitmap.height()) +
                    " pixels is too large for the movie.");
        return 0;
    }
    // DefineBitsLossless2 stores colours already multiplied by their alpha.
    std::vector<uint8_t> argb = premultipliedArgb(bitmap, colorKey);
    auto* record = addObject(std::make_unique<FDTDefineBitsLossless2>(
        *this, SwfBitmapFormat::Argb32, bitmap.width(), bitmap.height(), 0,
        std::span<const uint8_t>(), argb));
    return addBitmapRectShape(x, y, bitmap.width(), bitmap.height(), record->characterId());
}

uint16_t TKMovie::addBitmapJPEG(const QImage& bitmap, int x, int y,
                                const std::string& cacheFileName, bool grey,
                                TKStream* cacheStream) {
    if (isEmptyBitmap(bitmap))
        return 0;
    if (!characterSizeAllowed(bitmap.width(), bitmap.height())) {
        reportError("Picture of " + sizeText(bitmap.width(), bitmap.height()) +
                    " pixels is too large for the movie.");
        return 0;
    }
    auto jpeg = encodeJpeg(grey ? greyCopy(bitmap) : bitmap, m_jpegQuality);
    if (!jpeg) {
        reportError(jpeg.message());
        return 0;
    }
    // A failed write is only reported; the picture still enters the movie from memory.
    if (!cacheFileName.empty() && !writeFileAtomically(cacheFileName, *jpeg))
        reportError("Cache file cannot be written: " + cacheFileName);
    if (cacheStream) {
        // The stream must hold this JPEG alone, since addJPEGFromCache takes all its bytes as one
        // picture.
        cacheStream->clear();
        cacheStream->write(*jpeg);
    }
    // The caches are written before this line because the JPEG bytes are moved into the record
    // here.
    auto* record = addObject(std::make_unique<FDTDefineBitsJPEG2>(*this, std::move(*jpeg)));
    return addBitmapRectShape(x, y, bitmap.width(), bitmap.height(), record->characterId());
}

// Each source only sets ok and error; all failures then meet in one place, which reports once and
// tries the fallback.
uint16_t TKMovie::addJPEGFromCache(int width, int height, int x, int y,
                                   const std::string& cacheFileName, TKStream* cacheStream,
                                   const QImage* fallback, bool grey) {
    std::vector<uint8_t> jpeg;
    std::string error;
    bool ok = characterSizeAllowed(width, height);
    if (!ok) {
        error = "Cached picture of " + sizeText(width, height) + " pixels is too large.";
    } else if (cacheStream) {
        jpeg = cacheStream->bytes();
    } else if (!cacheFileName.empty()) {
        // A JPEG above 8 bytes a pixel is no JPEG this program wrote.
        const Status read =
            readCacheFile(cacheFileName, uint64_t(width) * uint64_t(height) * 8 + 65536, jpeg);
        // For a picture of 100 x 50 pixels the limit is 40000 + 65536 = 105536 bytes.
        ok = read.ok();
        error = read.message();
    } else {
        ok = false;
        error = "No JPEG cache given.";
    }
    int w = 0, h = 0;
    // The rectangle below is built from the caller's width and height, so the JPEG's own size must
    // agree with them. Testing ok first keeps an earlier error message from being overwritten.
    if (ok && !(readJpegSize(jpeg, w, h) && w == width && h == height)) {
        ok = false;
        error = "Cached JPEG picture is damaged or not of " + sizeText(width, height) + " pixels" +
                (cacheStream ? "." : ": " + cacheFileName);
    }
    if (!ok) {
        reportError(error);
        // The same cache file and stream are passed on, so the new JPEG replaces the bad one. The
        // fallback is shown at its own size, not at width x height.
        if (fallback && !isEmptyBitmap(*fallback))
            return addBitmapJPEG(*fallback, x, y, cacheFileName, grey, cacheStream);
        return 0;
    }
    auto* record = addObject(std::make_unique<FDTDefineBitsJPEG2>(*this, std::move(jpeg)));
    return addBitmapRectShape(x, y, width, height, record->characterId());
}

uint16_t TKMovie::addBitmap256(const QImage& bitmap, int x, int y, const std::string& cacheFileName,
                               bool grey, TKStream* cacheStream) {
    // Encoding needs only the picture and the grey flag; the movie, position and caches come in
    // with the second step, which addBitmapLossless8 shares.
    return addEncodedBitmap256(*this, encodeBitmap256(bitmap, grey), x, y, cacheFileName,
                               cacheStream);
}

uint16_t TKMovie::addBitmapLossless8(const QImage& bitmap8, int x, int y,
                                     const std::string& cacheFileName, TKStream* cacheStream) {
    return addEncodedBitmap256(*this, encodeLossless8(bitmap8), x, y, cacheFileName, cacheStream);
}

// Takes the colour count and compressed data from the stream or the file, verifies them the same
// way for both, and stores the data without compressing it again.
uint16_t TKMovie::addLosslessFromCache(int width, int height, int x, int y,
                                       const std::string& cacheFileName, TKStream* cacheStream,
                                       const QImage* fallback, bool grey) {
    std::string error;
    int32_t colours = 0;
    std::vector<uint8_t> data;
    bool ok = characterSizeAllowed(width, height);
    // The largest data a record of this size can need, colour table included.
    const size_t need = losslessDataSize(SwfBitmapFormat::ColorMapped8, size_t(std::max(width, 0)),
                                         size_t(std::max(height, 0)), 256, false);
    // Bounds what a cache may make this method allocate. Negative sides were raised to 0 above,
    // since they would wrap to huge values as size_t.
    const size_t cap = maxCompressedLosslessSize(need);
    if (!ok) {
        error = "Cached picture of " + sizeText(width, height) + " pixels is too large.";
    } else if (cacheStream) {
        // Eight bytes are the two integers read next, the colour count and the data size.
        if (cacheStream->remaining() < 8) {
            ok = false;
        } else {
            colours = cacheStream->readInteger();
            int32_t size = cacheStream->readInteger();
            // The sign is tested first: a negative size would turn into a huge number in the cast.
            // The buffer is sized only after the limit and the bytes left in the stream have been
            // checked too.
            ok = size > 0 && size_t(size) <= cap && size <= cacheStream->remaining();
            if (ok) {
                data.resize(size_t(size));
                ok = cacheStream->readBytes(data.data(), data.size());
            }
        }
        if (!ok)
            error = "Cached picture data is damaged.";
    } else if (!cacheFileName.empty()) {
        std::vector<uint8_t> file;
        // The 4 extra bytes are the colour count in front of the data. A file has no size field;
        // all that follows the count is data.
        const Status read = readCacheFile(cacheFileName, 4 + uint64_t(cap), file);
        ok = read.ok();
        error = read.message();
        // Five bytes are the count and at least one byte of data.
        if (ok && file.size() < 5) {
            ok = false;
            error = "Cache file is damaged: " + cacheFileName;
        } else if (ok) {
            colours = getLE<int32_t>(file.data());
            data.assign(file.begin() + 4, file.end());
        }
    } else {
        ok = false;
        error = "No picture cache given.";
    }

    if (ok) {
        // The colour count has not been checked up to here, whichever source it came from, so this
        // must come before the record is built.
        if (Status valid = FDTDefineBitsLosslessCache::verifyData(SwfBitmapFormat::ColorMapped8,
                                                                  width, height, colours, data);
            !valid) {
            ok = false;
            error = "Cached picture is damaged (" + valid.message() + ")" +
                    (cacheStream ? "." : ": " + cacheFileName);
        }
    }
    if (!ok) {
        reportError(error);
        // The records after a bad one cannot be found.
        if (cacheStream)
            cacheStream->setPosition(cacheStream->size());
        // The picture again from the bitmap; a cache file is rewritten, a
        // cache stream is left for its owner to rebuild.
        if (fallback && !isEmptyBitmap(*fallback))
            return addBitmap256(*fallback, x, y, cacheStream ? std::string() : cacheFileName, grey,
                                nullptr);
        return 0;
    }
    auto record = std::make_unique<FDTDefineBitsLosslessCache>(*this, SwfBitmapFormat::ColorMapped8,
                                                               width, height);
    record->setColorCount(colours);
    record->setCompressedData(std::move(data));
    auto* added = addObject(std::move(record));
    return addBitmapRectShape(x, y, width, height, added->characterId());
}

// A record starts with x, y, width and height, 16 bytes in all. With fewer left the stream is
// moved to its end, so a caller reading until nothing remains will stop.
uint16_t TKMovie::addLosslessFromStream(TKStream& stream) {
    if (stream.remaining() < 16) {
        reportError("Cached picture data is damaged.");
        stream.setPosition(stream.size());
        return 0;
    }
    int32_t x = stream.readInteger();
    int32_t y = stream.readInteger();
    int32_t w = stream.readInteger();
    int32_t h = stream.readInteger();
    // Reading goes on at the stream's position, and after a good record it stands at the next one.
    // No fallback is given, so a bad record gives 0.
    return addLosslessFromCache(w, h, x, y, std::string(), &stream);
}

uint16_t TKMovie::addImageButton(const QImage& up, const QImage& over, const QImage& down,
                                 const QImage& hit, int x, int y, uint16_t depth) {
    // The button takes its ID first, so it is lower than its shapes'; it is
    // added after them.
    auto button = std::make_unique<FDTDefineButton2>(*this, 0);
    // Holds the last shape made and carries it from state to state. With only up and down
    // pictures, over uses the up shape and hit the down shape; with only a down picture, up and
    // over get no record.
    uint16_t shape = 0;
    struct State {
        const QImage& picture;
        bool hit, down, over, up;
    };
    // The order of the rows decides which state a missing picture borrows from. The flags follow
    // the order of the struct: hit, down, over, up.
    const State states[] = {{up, false, false, false, true},
                            {over, false, false, true, false},
                            {down, false, true, false, false},
                            {hit, true, false, false, false}};
    for (const State& s : states) {
        if (!isEmptyBitmap(s.picture)) {
            // A picture that cannot be added gives 0 and is treated like a missing one, so the
            // shape before it stays in use.
            uint16_t id = addBitmap32(s.picture, x, y, false);
            if (id)
                shape = id;
        }
        if (shape)
            button->addRecord(FButtonRecord2(s.hit, s.down, s.over, s.up, shape, depth,
                                             FMatrix::identity(), FCXFormWAlpha()));
    }
    // The button is added even when no state got a record.
    return addObject(std::move(button))->characterId();
}

} // namespace sc
