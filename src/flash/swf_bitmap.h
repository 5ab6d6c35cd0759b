// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_tag.h"
#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sc {

class FSWFStream;
class FObjCollection;

// DefineBitsJPEG2 (21): a complete JPEG file (SOI to EOI) behind an empty
// encoding-table block (FF D9 FF D8) and followed by one more EOI. The JPEG
// bytes travel to the file by reference.
class FDTDefineBitsJPEG2 : public FDT {
public:
    // Takes a new character ID from the movie and keeps the bytes.
    FDTDefineBitsJPEG2(FObjCollection& movie, std::vector<uint8_t> jpeg);

    const std::vector<uint8_t>& data() const { return m_data; }
    size_t size() const { return m_data.size(); }

    void writeToStream(FSWFStream& stream) override;

private:
    std::vector<uint8_t> m_data;
};

// Bitmap formats of the lossless tags that the program writes.
namespace SwfBitmapFormat {
constexpr uint8_t ColorMapped8 = 3; // palette of ColorCount entries, index rows padded to 4
constexpr uint8_t Argb32 = 5;       // A, R, G, B per pixel, premultiplied when with alpha
} // namespace SwfBitmapFormat

// Bytes of one row of 8-bit indices, padded to a multiple of 4.
inline size_t losslessRowStride8(size_t width) {
    return (width + 3) & ~size_t(3);
}

// Size of the uncompressed data of a lossless record: the colour table (3
// bytes an entry, 4 with alpha) and the pixel rows. 0 for an unknown format.
size_t losslessDataSize(uint8_t format, size_t width, size_t height, int colorCount, bool hasAlpha);

// Common part of DefineBitsLossless (20) and DefineBitsLossless2 (36): the
// zlib-compressed colour table and pixels, written by reference.
//
// A record that cannot be written as given (a size outside 1..65535, a colour
// count outside 1..256 for format 3, which players would otherwise read from
// the pixel data, pixels of the wrong size, missing data) keeps an error and
// fails the movie when it is written.
class FDTDefineBitsLosslessBase : public FDT {
public:
    uint8_t format() const { return m_format; }
    uint16_t width() const { return m_width; }
    uint16_t height() const { return m_height; }
    int colorCount() const { return m_colorCount; }
    bool hasAlpha() const { return m_hasAlpha; }
    const std::vector<uint8_t>& compressedData() const { return m_compressedData; }
    size_t compressedSize() const { return m_compressedData.size(); }
    // Why the record cannot be written; empty when it can.
    const std::string& buildError() const { return m_error; }

    void writeToStream(FSWFStream& stream) override;

protected:
    FDTDefineBitsLosslessBase(FObjCollection& movie, uint8_t format, int width, int height,
                              bool hasAlpha);
    // Checks the fields and compresses the colour table and pixels at level 9.
    void compress(int colorCount, std::span<const uint8_t> palette, std::span<const uint8_t> bits);
    void setError(std::string message);

    uint8_t m_format;
    uint16_t m_width = 0, m_height = 0;
    int m_colorCount = 0;
    bool m_hasAlpha;
    std::vector<uint8_t> m_compressedData;
    std::string m_error;
};

// DefineBitsLossless (20), no alpha. The palette holds colorCount R, G, B
// entries (format 3); the bits are the rows in the record's layout. Both stay
// the caller's: the record compresses them at once.
class FDTDefineBitsLossless : public FDTDefineBitsLosslessBase {
public:
    FDTDefineBitsLossless(FObjCollection& movie, uint8_t format, int width, int height,
                          int colorCount, std::span<const uint8_t> palette,
                          std::span<const uint8_t> bits);
};

// DefineBitsLossless2 (36), with alpha: palettes of R, G, B, A entries, and
// format 5 pixels premultiplied by the caller.
class FDTDefineBitsLossless2 : public FDTDefineBitsLosslessBase {
public:
    FDTDefineBitsLossless2(FObjCollection& movie, uint8_t format, int width, int height,
                           int colorCount, std::span<const uint8_t> palette,
                           std::span<const uint8_t> bits);
};

// A DefineBitsLossless fed with data compressed earlier (a cache). The caller
// stores the colour count and the compressed data; verify() checks the data
// against the record's size before it is trusted.
class FDTDefineBitsLosslessCache : public FDTDefineBitsLosslessBase {
public:
    FDTDefineBitsLosslessCache(FObjCollection& movie, uint8_t format, int width, int height);

    void setColorCount(int colorCount) { m_colorCount = colorCount; }
    void setCompressedData(std::vector<uint8_t> data) { m_compressedData = std::move(data); }

    // Ok when the data is one complete zlib stream of exactly the colour
    // table and rows of this record; otherwise the reason.
    Status verify() const;
    // The same check before a record is made.
    static Status verifyData(uint8_t format, int width, int height, int colorCount,
                             const std::vector<uint8_t>& data);
};

// Largest compressed data accepted for a lossless record of the given
// uncompressed size: zlib's own bound, so real data always passes.
size_t maxCompressedLosslessSize(size_t dataSize);

// True when `compressed` is one complete zlib stream of exactly `dataSize`
// bytes.
bool losslessDataInflates(const std::vector<uint8_t>& compressed, size_t dataSize);

} // namespace sc
