// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bitmap.h"

#include "common/zlib_block.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"

#include <array>
#include <climits>
#include <cstring>
#include <zlib.h>

namespace sc {

namespace {

// Builds the bodies of SWF bitmap tags, one around a finished JPEG file and the others around a
// zlib-compressed colour table with pixel rows. Lossless records get their data either by
// compressing it in the constructor or, for the cache variant, through setters with a separate
// check that inflates it. Both routes meet in one shared writer and one shared size formula.
// Problems found while a record is built are kept as text and reach the stream when the record is
// written. Image bytes are attached by reference, so a record must stay alive and unchanged until
// the stream has been output.
constexpr int kLosslessLevel = 9;

} // namespace

// ---- JPEG ----

FDTDefineBitsJPEG2::FDTDefineBitsJPEG2(FObjCollection& movie, std::vector<uint8_t> jpeg)
    : FDT(movie), m_data(std::move(jpeg)) {}

// The body holds 8 bytes of its own: 2 for the ID, 4 for the table block and 2 for the closing
// marker. The JPEG is attached at byte count 6, so the output places it between the table block
// and that marker; attaching it later would move it behind the marker.
void FDTDefineBitsJPEG2::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    // An empty encoding-table block: the JPEG that follows carries its tables.
    static const uint8_t kEmptyTables[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    body.writeBytes(kEmptyTables, sizeof kEmptyTables);
    body.appendChunk(m_data.data(), m_data.size());
    body.writeByte(0xFF);
    body.writeByte(0xD9);
    stream.writeTag(SwfTag::DefineBitsJPEG2, body);
}

// ---- lossless ----

size_t losslessDataSize(uint8_t format, size_t width, size_t height, int colorCount,
                        bool hasAlpha) {
    // For example, 5 x 2 pixels with 10 colours and no alpha take 10 * 3 = 30 table bytes plus 2
    // rows of 8, so 46; as Argb32 the same size takes 5 * 2 * 4 = 40 and the colour count is
    // ignored.
    size_t entry = hasAlpha ? 4 : 3;
    size_t table = colorCount > 0 ? size_t(colorCount) * entry : 0;
    switch (format) {
    case SwfBitmapFormat::ColorMapped8:
        return table + losslessRowStride8(width) * height;
    case SwfBitmapFormat::Argb32:
        return width * height * 4;
    default:
        return 0;
    }
}

size_t maxCompressedLosslessSize(size_t dataSize) {
    return size_t(compressBound(uLong(dataSize)));
}

bool losslessDataInflates(const std::vector<uint8_t>& compressed, size_t dataSize) {
    // zlib counts its input in a uInt, so a longer buffer could not be passed in one piece.
    if (compressed.empty() || compressed.size() > UINT_MAX)
        return false;
    // Zeroed allocator fields make zlib use its own allocation functions; inflateInit reads them,
    // so they must be set before the call.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    std::array<uint8_t, 65536> scratch;
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = uInt(compressed.size());
    size_t produced = 0;
    int rc = Z_OK;
    // The output is only counted, never held, and the walk stops as soon as
    // it exceeds the size: a small stream cannot make it inflate gigabytes.
    while (rc == Z_OK && produced <= dataSize) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        rc = inflate(&z, Z_NO_FLUSH);
        // avail_out is the unused rest of the buffer. A record of 100000 bytes adds 65536 and then
        // 34464. Reaching dataSize exactly does not end the loop, because zlib may need another
        // call to read the checksum and report the end. Truncated input ends it with an error code
        // instead.
        produced += scratch.size() - z.avail_out;
    }
    inflateEnd(&z);
    // A complete stream (its checksum verified) of exactly the record's data.
    return rc == Z_STREAM_END && produced == dataSize;
}

FDTDefineBitsLosslessBase::FDTDefineBitsLosslessBase(FObjCollection& movie, uint8_t format,
                                                     int width, int height, bool hasAlpha)
    : FDT(movie), m_format(format), m_hasAlpha(hasAlpha) {
    // The range is tested on the int values before they are narrowed; 65536 would otherwise become
    // 0. A rejected size leaves both fields at 0.
    if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF)
        setError("size " + std::to_string(width) + " x " + std::to_string(height) +
                 " is outside 1..65535");
    else {
        m_width = uint16_t(width);
        m_height = uint16_t(height);
    }
    if (format != SwfBitmapFormat::ColorMapped8 && format != SwfBitmapFormat::Argb32)
        setError("format " + std::to_string(format) + " is not written by this program");
}

// The first message wins, so a bad size is still the one reported when the format is wrong too.
void FDTDefineBitsLosslessBase::setError(std::string message) {
    if (m_error.empty())
        m_error = "Bitmap " + std::to_string(m_id) + ": " + message;
}

void FDTDefineBitsLosslessBase::compress(int colorCount, std::span<const uint8_t> palette,
                                         std::span<const uint8_t> bits) {
    // Stored ahead of the error check, so colorCount() returns the given count even for a rejected
    // record.
    m_colorCount = colorCount;
    if (!m_error.empty())
        return;
    size_t entry = m_hasAlpha ? 4 : 3;
    size_t table = 0;
    if (m_format == SwfBitmapFormat::ColorMapped8) {
        // The table size byte is ColorCount - 1: a count of 0 would make
        // players read 256 entries out of the pixel rows.
        if (colorCount < 1 || colorCount > 256)
            return setError("colour count " + std::to_string(colorCount) + " is outside 1..256");
        table = size_t(colorCount) * entry;
        if (palette.size() < table)
            return setError("colour table holds " + std::to_string(palette.size()) + " bytes, " +
                            std::to_string(table) + " needed");
    }
    // The table is taken off again because the formula includes it for format 3; for Argb32 it is
    // 0. What remains must match the caller's rows exactly, padding included.
    size_t pixels = losslessDataSize(m_format, m_width, m_height, colorCount, m_hasAlpha) - table;
    if (bits.size() != pixels)
        return setError("pixel data holds " + std::to_string(bits.size()) + " bytes, " +
                        std::to_string(pixels) + " expected");
    // Without a table the pixels are compressed straight from the caller's memory. With one, table
    // and rows must first be joined, since they form a single zlib stream.
    if (table == 0) {
        m_compressedData = zlibCompress(bits.data(), bits.size(), kLosslessLevel);
        return;
    }
    std::vector<uint8_t> block(table + pixels);
    // A palette longer than needed is accepted and its surplus entries are left out.
    std::memcpy(block.data(), palette.data(), table);
    std::memcpy(block.data() + table, bits.data(), pixels);
    m_compressedData = zlibCompress(block.data(), block.size(), kLosslessLevel);
}

void FDTDefineBitsLosslessBase::writeToStream(FSWFStream& stream) {
    if (!m_error.empty()) {
        stream.fail(m_error);
        return;
    }
    if (m_compressedData.empty()) {
        stream.fail("Bitmap " + std::to_string(m_id) + ": no pixel data");
        return;
    }
    // A cache record gets its count from a setter that does not check it. The default of 0 would
    // be written below as 0 - 1, whose low byte 255 announces 256 entries.
    if (m_format == SwfBitmapFormat::ColorMapped8 && (m_colorCount < 1 || m_colorCount > 256)) {
        stream.fail("Bitmap " + std::to_string(m_id) + ": colour count " +
                    std::to_string(m_colorCount) + " is outside 1..256");
        return;
    }
    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    body.writeByte(m_format);
    body.writeWord(m_width);
    body.writeWord(m_height);
    if (m_format == SwfBitmapFormat::ColorMapped8)
        body.writeByte(uint32_t(m_colorCount - 1));
    body.appendChunk(m_compressedData.data(), m_compressedData.size());
    stream.writeTag(m_hasAlpha ? SwfTag::DefineBitsLossless2 : SwfTag::DefineBitsLossless, body);
}

FDTDefineBitsLossless::FDTDefineBitsLossless(FObjCollection& movie, uint8_t format, int width,
                                             int height, int colorCount,
                                             std::span<const uint8_t> palette,
                                             std::span<const uint8_t> bits)
    : FDTDefineBitsLosslessBase(movie, format, width, height, false) {
    compress(colorCount, palette, bits);
}

FDTDefineBitsLossless2::FDTDefineBitsLossless2(FObjCollection& movie, uint8_t format, int width,
                                               int height, int colorCount,
                                               std::span<const uint8_t> palette,
                                               std::span<const uint8_t> bits)
    : FDTDefineBitsLosslessBase(movie, format, width, height, true) {
    compress(colorCount, palette, bits);
}

// Nothing is compressed here: the count stays 0 and the data empty until the setters are called,
// and writing before then fails the stream.
FDTDefineBitsLosslessCache::FDTDefineBitsLosslessCache(FObjCollection& movie, uint8_t format,
                                                       int width, int height)
    : FDTDefineBitsLosslessBase(movie, format, width, height, false) {}

Status FDTDefineBitsLosslessCache::verify() const {
    if (!m_error.empty())
        return {ErrorKind::Malformed, m_error};
    return verifyData(m_format, m_width, m_height, m_colorCount, m_compressedData);
}

Status FDTDefineBitsLosslessCache::verifyData(uint8_t format, int width, int height, int colorCount,
                                              const std::vector<uint8_t>& data) {
    auto fail = [](std::string why) { return Status(ErrorKind::Malformed, std::move(why)); };
    if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF)
        return fail("size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is outside 1..65535");
    if (format == SwfBitmapFormat::ColorMapped8 && (colorCount < 1 || colorCount > 256))
        return fail("colour count " + std::to_string(colorCount) + " is outside 1..256");
    size_t need = losslessDataSize(format, size_t(width), size_t(height), colorCount, false);
    // Width and height are already known to be at least 1, so a size of 0 can only mean an unknown
    // format.
    if (need == 0)
        return fail("format " + std::to_string(format) + " is not written by this program");
    // This cheap length test comes first, so data of an impossible size is refused without
    // inflating it.
    if (data.empty() || data.size() > maxCompressedLosslessSize(need))
        return fail("compressed size " + std::to_string(data.size()) + " does not suit a " +
                    std::to_string(width) + " x " + std::to_string(height) + " bitmap");
    if (!losslessDataInflates(data, need))
        return fail("compressed data does not inflate to the " + std::to_string(need) +
                    " bytes of the bitmap");
    return {};
}

} // namespace sc
