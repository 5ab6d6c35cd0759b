// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/cursor_file.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/file_utils.h"
#include "common/image_utils.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace sc {

namespace {

// Limits for files from outside: no real icon comes near them.
constexpr int kMaxEntries = 512;
// Applied to the sides a PNG or bitmap entry declares before its pixels are decoded.
constexpr int kMaxIconSide = 1024;
// Checked by cursorFileToBitmap32 before it allocates the buffer for the file.
constexpr int64_t kMaxCursorFileSize = 16 * 1024 * 1024;

// One directory entry whose data lies within the file. The sides are those the directory states,
// which the picture itself may contradict; they and the depth serve to choose the entry to decode.
struct Entry {
    int width;
    int height;
    int hotX;
    int hotY;
    size_t offset;
    size_t size;
    int depth;
    bool png;
};

QRgb* row(QImage& img, int y) {
    return reinterpret_cast<QRgb*>(img.scanLine(y));
}

bool isPng(const uint8_t* p, size_t n) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is tested first, so a short entry is not read past its end.
    return n >= 8 && std::equal(sig, sig + 8, p);
}

// Transparent pixels are all one value, so a later key colour finds them all.
void clearTransparentPixels(QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        QRgb* p = row(img, y);
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(p[x]) == 0)
                p[x] = 0;
    }
}

bool decodePng(const uint8_t* data, size_t size, QImage& out) {
    // fromRawData does not copy, so data must stay valid while the reader runs. The decoded image
    // has pixels of its own.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The size comes from the PNG header, so an oversized picture is refused before its pixels are
    // decoded. The decoded image is measured again below.
    const QSize s = reader.size();
    if (!s.isValid() || s.width() > kMaxIconSide || s.height() > kMaxIconSide)
        return false;
    QImage img = reader.read();
    if (img.isNull() || img.width() > kMaxIconSide || img.height() > kMaxIconSide)
        return false;
    out = toBitmapFormat(img);
    return true;
}

// A device-independent bitmap entry: header, palette, colour rows and the
// 1-bit mask rows, all bottom-up with rows padded to 4 bytes.
bool decodeDib(const uint8_t* data, size_t size, QImage& out) {
    // The fields read below lie within the first 40 bytes.
    if (size < 40)
        return false;
    const uint32_t headerSize = getLE<uint32_t>(data);
    const int32_t width = getLE<int32_t>(data + 4);
    const int32_t doubledHeight = getLE<int32_t>(data + 8);
    const int bits = getLE<uint16_t>(data + 14);
    const uint32_t compression = getLE<uint32_t>(data + 16);
    const uint32_t coloursUsed = getLE<uint32_t>(data + 32);
    if (headerSize < 40 || headerSize > size || compression != 0)
        return false;
    // The stored height covers the colour rows and the mask rows together: a 32-pixel-high icon
    // has 64 here.
    const int height = doubledHeight / 2;
    if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    // A palette cannot have more colours than the pixel index can reach, for example 16 with 4
    // bits.
    if (coloursUsed > 256 || (bits <= 8 && coloursUsed > (1u << bits)))
        return false;
    // For indexed pixels a count of 0 means the full palette: 256 entries at 8 bits. With 24 or 32
    // bits a palette may still be present and has to be skipped to find the colour rows.
    const uint64_t paletteCount =
        bits <= 8 ? (coloursUsed ? coloursUsed : 1u << bits) : coloursUsed;
    // Rounds the bits of a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 * 4 = 16 bytes.
    const uint64_t colourStride = (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;
    const uint64_t maskStride = (uint64_t(width) + 31) / 32 * 4;
    const uint64_t paletteAt = headerSize;
    const uint64_t colourAt = paletteAt + paletteCount * 4;
    // These offsets are computed in 64 bits, so they cannot wrap before they are compared with the
    // size.
    const uint64_t maskAt = colourAt + colourStride * uint64_t(height);
    if (maskAt > size)
        return false;
    // Some 32-bit entries leave out the mask; the colour's alpha then decides.
    const bool hasMask = maskAt + maskStride * uint64_t(height) <= size;

    QImage colour = newBitmap(width, height);
    QImage mask = newBitmap(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so row 0 of the picture comes from the last stored row.
        const uint8_t* src = data + colourAt + colourStride * uint64_t(height - 1 - y);
        const uint8_t* maskSrc = data + maskAt + maskStride * uint64_t(height - 1 - y);
        QRgb* c = row(colour, y);
        QRgb* m = row(mask, y);
        for (int x = 0; x < width; ++x) {
            QRgb value;
            if (bits == 32) {
                const uint8_t* p = src + 4 * x;
                // The bytes are stored in the order blue, green, red, alpha.
                value = qRgba(p[2], p[1], p[0], p[3]);
            } else if (bits == 24) {
                const uint8_t* p = src + 3 * x;
                // Alpha 0 stands for "none given"; when it is 0 throughout, the mask supplies the
                // transparency later.
                value = qRgba(p[2], p[1], p[0], 0);
            } else {
                const int perByte = 8 / bits;
                // The leftmost pixel is in the highest bits: with 4 bits a byte holds two pixels,
                // x = 0 is shifted by 4 and x = 1 by 0.
                const int shift = (perByte - 1 - x % perByte) * bits;
                const uint32_t index = (src[x / perByte] >> shift) & ((1u << bits) - 1);
                // A palette shorter than the index range can be overrun by a pixel value; the
                // entry is then given up.
                if (index >= paletteCount)
                    return false;
                const uint8_t* p = data + paletteAt + 4 * index;
                value = qRgba(p[2], p[1], p[0], 0);
            }
            c[x] = value;
            // The mask bits are read only when hasMask holds, as the data may end with the colour
            // rows.
            const bool clear = hasMask && ((maskSrc[x / 8] >> (7 - x % 8)) & 1);
            // White means transparent and black opaque, the form iconBitmapsToBitmap32 expects of
            // a mask picture.
            m[x] = clear ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }

    // A 32-bit entry whose alpha is 0 everywhere is treated like one without alpha, otherwise it
    // would come out invisible.
    bool anyAlpha = false;
    for (int y = 0; y < height && !anyAlpha; ++y)
        for (int x = 0; x < width && !anyAlpha; ++x)
            anyAlpha = qAlpha(row(colour, y)[x]) != 0;
    if (!anyAlpha) {
        // Where the mask is clear but the colour is not black the pointer
        // inverts the screen; show those pixels opaque, inverted.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                QRgb& c = row(colour, y)[x];
                if (row(mask, y)[x] == 0xFFFFFFFFu && (c & 0x00FFFFFF) != 0) {
                    // A white inverting pixel, 0x00FFFFFF, becomes black; its mask is turned black
                    // too, so that it ends up opaque.
                    c = ~c & 0x00FFFFFF;
                    row(mask, y)[x] = 0xFF000000u;
                }
            }
    }
    return iconBitmapsToBitmap32(colour, mask, out);
}

} // namespace

bool iconBitmapsToBitmap32(const QImage& colourPicture, const QImage& maskPicture,
                           QImage& picture) {
    if (isEmptyBitmap(colourPicture) || isEmptyBitmap(maskPicture) ||
        colourPicture.size() != maskPicture.size())
        return false;
    // The copy keeps the caller's colour picture unchanged, since alpha is written into this one.
    QImage colour = toBitmapFormat(colourPicture).copy();
    const QImage mask = toBitmapFormat(maskPicture);
    bool anyAlpha = false;
    for (int y = 0; y < colour.height() && !anyAlpha; ++y)
        for (int x = 0; x < colour.width() && !anyAlpha; ++x)
            anyAlpha = qAlpha(row(colour, y)[x]) != 0;
    // Any alpha in the colour picture takes precedence, and the mask is then ignored.
    if (!anyAlpha) {
        for (int y = 0; y < colour.height(); ++y) {
            QRgb* c = row(colour, y);
            const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < colour.width(); ++x) {
                // The weights add up to 256 and 128 rounds the result. A white mask pixel gives
                // 255 and so alpha 0, a black one gives 0 and so alpha 255; greys come out partly
                // transparent.
                const int intensity =
                    (qRed(m[x]) * 77 + qGreen(m[x]) * 150 + qBlue(m[x]) * 29 + 128) >> 8;
                c[x] = (c[x] & 0x00FFFFFF) | QRgb(255 - intensity) << 24;
            }
        }
    }
    picture = colour;
    return true;
}

bool readCursorData(const uint8_t* data, size_t size, QImage& picture, int& hotX, int& hotY) {
    if (!data || size < 6)
        return false;
    const int type = getLE<uint16_t>(data + 2);
    // Type 1 is an icon and type 2 a cursor. The directory has to fit completely: three entries
    // need 6 + 16 * 3 = 54 bytes.
    const int count = getLE<uint16_t>(data + 4);
    if (getLE<uint16_t>(data) != 0 || (type != 1 && type != 2) || count == 0 ||
        count > kMaxEntries || 6 + 16 * uint64_t(count) > size)
        return false;

    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + 16 * i;
        const uint64_t bytes = getLE<uint32_t>(e + 8);
        const uint64_t offset = getLE<uint32_t>(e + 12);
        // An entry that points outside the data is passed over, so the others can still be used.
        // The sum is made in 64 bits and cannot wrap.
        if (bytes < 8 || offset + bytes > size)
            continue;
        // A side is stored in one byte, where 0 means 256. An icon has other values in place of
        // the hot spot, so its hot spot is taken as 0, 0.
        Entry entry{e[0] ? e[0] : 256,
                    e[1] ? e[1] : 256,
                    type == 2 ? getLE<uint16_t>(e + 4) : 0,
                    type == 2 ? getLE<uint16_t>(e + 6) : 0,
                    size_t(offset),
                    size_t(bytes),
                    0,
                    isPng(data + offset, size_t(bytes))};
        // The bit count is at offset 14 of a bitmap header. An entry too short for that header
        // gets depth 0 and loses against deeper ones of the same size.
        entry.depth = entry.png ? 32 : bytes >= 40 ? getLE<uint16_t>(data + offset + 14) : 0;
        entries.push_back(entry);
    }
    const Entry* best = nullptr;
    auto distance = [](const Entry& e) {
        return std::abs(e.width - kCursorPictureSide) + std::abs(e.height - kCursorPictureSide);
    };
    // The entry nearest to the wanted size wins, and at equal distance the deeper one. On a full
    // tie the first in the file stays.
    for (const Entry& e : entries)
        if (!best || distance(e) < distance(*best) ||
            (distance(e) == distance(*best) && e.depth > best->depth))
            best = &e;
    if (!best)
        return false;

    QImage image;
    const uint8_t* p = data + best->offset;
    // Only the chosen entry is tried; when it cannot be decoded the call fails.
    if (!(best->png ? decodePng(p, best->size, image) : decodeDib(p, best->size, image)))
        return false;

    // Clamped against the decoded picture, not the directory's sides, before any scaling.
    int x = std::clamp(best->hotX, 0, image.width() - 1);
    int y = std::clamp(best->hotY, 0, image.height() - 1);
    if (image.width() != kCursorPictureSide || image.height() != kCursorPictureSide) {
        // The hot spot is scaled with the picture and rounded down: at half the width, 11 becomes
        // 5. As x is below the old width, the result is below the new one.
        x = int(int64_t(x) * kCursorPictureSide / image.width());
        y = int(int64_t(y) * kCursorPictureSide / image.height());
        image = resampleBitmap(image, kCursorPictureSide, kCursorPictureSide);
    }
    // Done after resampling, so that pixels which became transparent there are covered too.
    clearTransparentPixels(image);
    picture = image;
    hotX = x;
    hotY = y;
    return true;
}

bool readAnimatedCursorData(const uint8_t* data, size_t size, QImage& picture, int& hotX,
                            int& hotY) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "ACON", 4) != 0)
        return false;
    // The stored length counts from offset 8. A file cut short ends the walk at its real size
    // instead.
    const size_t end = std::min<size_t>(size, 8 + uint64_t(getLE<uint32_t>(data + 4)));
    // Chunks are walked with every length checked against what remains; the
    // frames are inside a "LIST" chunk of type "fram".
    size_t at = 12;
    size_t limit = end;
    // This condition also keeps limit - at - 8 below from wrapping.
    while (at + 8 <= limit) {
        const uint8_t* chunk = data + at;
        const uint64_t length = getLE<uint32_t>(chunk + 4);
        if (length > limit - at - 8)
            return false;
        if (std::memcmp(chunk, "LIST", 4) == 0 && length >= 4 &&
            std::memcmp(chunk + 8, "fram", 4) == 0) {
            // Steps into the list: the 12 bytes skipped are its name, length and type. From here
            // on the walk ends with the list, so chunks after it are not looked at.
            limit = at + 8 + size_t(length);
            at += 12;
            continue;
        }
        // An "icon" chunk holds a complete cursor file. The first one found decides the result, so
        // an animated cursor gives one still picture.
        if (std::memcmp(chunk, "icon", 4) == 0)
            return readCursorData(chunk + 8, size_t(length), picture, hotX, hotY);
        // Chunks start at even distances: one of length 5 takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size_t(length) + (length & 1);
    }
    return false;
}

std::vector<uint8_t> cursorFileData(const QImage& source, int hotX, int hotY) {
    // The directory has one byte for a side and can express at most 256. The empty result tells
    // writeCursorFile that there is nothing to write.
    if (isEmptyBitmap(source) || source.width() > 256 || source.height() > 256)
        return {};
    const QImage picture = toBitmapFormat(source);
    const int w = picture.width(), h = picture.height();
    const uint32_t maskStride = uint32_t((w + 31) / 32 * 4);
    // Colour rows plus mask rows: a 32 x 32 picture has 4096 + 4 * 32 = 4224 bytes. The largest,
    // 256 x 256, has 270336.
    const uint32_t pixelBytes = uint32_t(w) * uint32_t(h) * 4 + maskStride * uint32_t(h);
    std::vector<uint8_t> out;
    // ICONDIR: reserved, type 2 (cursor), one entry.
    putLE<uint16_t>(out, 0);
    putLE<uint16_t>(out, 2);
    putLE<uint16_t>(out, 1);
    // The entry; a cursor keeps its hot spot where an icon has planes and
    // bit count.
    out.push_back(uint8_t(w == 256 ? 0 : w));
    // 256 does not fit in a byte and is written as 0, which readCursorData turns back into 256.
    out.push_back(uint8_t(h == 256 ? 0 : h));
    out.push_back(0);
    out.push_back(0);
    putLE<uint16_t>(out, uint16_t(std::clamp(hotX, 0, w - 1)));
    putLE<uint16_t>(out, uint16_t(std::clamp(hotY, 0, h - 1)));
    // Size of the picture data, its 40-byte header included.
    putLE<uint32_t>(out, 40 + pixelBytes);
    // Offset of the picture data: 6 bytes of file header and 16 of the single entry.
    putLE<uint32_t>(out, 22);
    // BITMAPINFOHEADER: the height counts the colour and the mask rows.
    putLE<uint32_t>(out, 40);
    putLE<int32_t>(out, w);
    putLE<int32_t>(out, 2 * h);
    putLE<uint16_t>(out, 1);
    putLE<uint16_t>(out, 32);
    putLE<uint32_t>(out, 0);
    putLE<uint32_t>(out, pixelBytes);
    for (int i = 0; i < 4; ++i)
        putLE<uint32_t>(out, 0);
    // Written bottom-up, as decodeDib reads it. Rows of 4-byte pixels need no padding.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.push_back(uint8_t(qBlue(line[x])));
            out.push_back(uint8_t(qGreen(line[x])));
            out.push_back(uint8_t(qRed(line[x])));
            out.push_back(uint8_t(qAlpha(line[x])));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        std::vector<uint8_t> mask(maskStride, 0);
        // The mask repeats the fully transparent pixels, highest bit first: x = 10 sets 0x20 in
        // byte 1. Partly transparent pixels count as opaque here.
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) == 0)
                mask[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

bool writeCursorFile(const std::string& fileName, const QImage& picture, int hotX, int hotY) {
    const std::vector<uint8_t> bytes = cursorFileData(picture, hotX, hotY);
    if (bytes.empty())
        return false;
    return writeStringToFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fileName);
}

bool cursorFileToBitmap32(const std::string& fileName, QImage& picture, int& hotX, int& hotY) {
    // Opened at the end, so that tellg gives the length; the seek below goes back to the start
    // before reading.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff length = in.tellg();
    if (length <= 0 || length > kMaxCursorFileSize)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        return false;
    // The content decides between the two forms, not the file name.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        return readAnimatedCursorData(bytes.data(), bytes.size(), picture, hotX, hotY);
    return readCursorData(bytes.data(), bytes.size(), picture, hotX, hotY);
}

bool cursorToBitmap32Alpha(const CursorImage& cursor, QImage& picture, int& hotX, int& hotY) {
    // The size is tested first, so the product is formed from sides already accepted. The pixel
    // count has to match it, as rows are addressed by width below.
    if (!bitmapSizeAllowed(cursor.width, cursor.height) ||
        cursor.pixels.size() != size_t(cursor.width) * size_t(cursor.height))
        return false;
    QImage image = newBitmap(cursor.width, cursor.height);
    for (int y = 0; y < cursor.height; ++y) {
        QRgb* out = row(image, y);
        const uint32_t* in = cursor.pixels.data() + size_t(y) * size_t(cursor.width);
        for (int x = 0; x < cursor.width; ++x) {
            const int a = int(in[x] >> 24);
            // Such a pixel has no colour to recover, and the division below would be by zero.
            if (a == 0)
                continue;
            // The colours come multiplied by alpha and are divided by it again, with rounding: 64
            // at alpha 128 becomes (64 * 255 + 64) / 128 = 128. A colour above its alpha would
            // exceed 255 and is capped.
            auto straight = [a](uint32_t c) { return std::min(255, int((c * 255 + a / 2) / a)); };
            out[x] = qRgba(straight((in[x] >> 16) & 0xFF), straight((in[x] >> 8) & 0xFF),
                           straight(in[x] & 0xFF), a);
        }
    }
    picture = image;
    // Keeps the hot spot inside the picture, even when the source reports one beyond its edge.
    hotX = std::clamp(cursor.hotX, 0, cursor.width - 1);
    hotY = std::clamp(cursor.hotY, 0, cursor.height - 1);
    return true;
}

bool captureScreenCursor(QImage& picture, int& hotX, int& hotY) {
    CursorImage cursor;
    // The conversion runs only when a cursor was obtained; if either step fails, the caller's
    // picture and hot spot stay unchanged.
    return screenCursor().currentCursor(cursor) &&
           cursorToBitmap32Alpha(cursor, picture, hotX, hotY);
}

bool screenCursorToBitmap32(StandardCursor shape, QImage& picture, int& hotX, int& hotY) {
    CursorImage cursor;
    // Takes the same path as captureScreenCursor, but for a named shape instead of the pointer now
    // shown.
    return screenCursor().standardCursor(shape, cursor) &&
           cursorToBitmap32Alpha(cursor, picture, hotX, hotY);
}

} // namespace sc
