// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/ui/movie_bytes.h"

#include "common/byte_order.h"
#include "common/zlib_block.h"
#include "flash/swf_parser.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sc {

namespace {

// The header after the 8 signature bytes: RECT, frame rate, frame count.
void readHeaderFields(const QByteArray& bytes, PreparedMovie& movie) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    // The cursor counts bits from the start of the buffer, so `bit / 8` is the byte and `bit % 8`
    // the place in it, counted from the top bit.
    size_t bit = 8 * 8;
    auto readBits = [&](int count, bool& ok) -> uint32_t {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            // Running out of data clears `ok`, which nothing sets again; one check after the four
            // fields therefore covers every read before it.
            if (bit / 8 >= size) {
                ok = false;
                return 0;
            }
            value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return value;
    };
    bool ok = true;
    // Five bits give a width of 0 to 31, so the shifts by `nbits` below stay under 32.
    const int nbits = int(readBits(5, ok));
    int32_t fields[4] = {};
    for (int32_t& field : fields) {
        uint32_t raw = readBits(nbits, ok);
        // The fields are signed: a set top bit is extended upwards. With 5 bits, 10110 reads as 22
        // and becomes -10. A width of 0 must skip this, or the shift count would be -1.
        if (nbits > 0 && (raw >> (nbits - 1)) & 1)
            raw |= ~uint32_t(0) << nbits;
        field = int32_t(raw);
    }
    if (!ok)
        return;
    // The RECT is padded to a whole byte: with 16-bit fields it ends at bit 64 + 69 = 133, so the
    // frame rate starts at byte 17.
    const size_t at = (bit + 7) / 8;
    if (at + 4 > size)
        return;
    movie.width = Twips(fields[1] - fields[0]).toPixels();
    movie.height = Twips(fields[3] - fields[2]).toPixels();
    // The rate is 8.8 fixed point: 0x1E00 is 7680, and 7680 / 256 gives 30 frames per second.
    movie.frameRate = getLE<uint16_t>(data + at) / 256.0;
    movie.frameCount = getLE<uint16_t>(data + at + 2);
}

} // namespace

bool prepareMovie(const QByteArray& data, PreparedMovie& movie, QString& error) {
    if (data.size() < 8) {
        error = QStringLiteral("The file is not a SWF movie.");
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const QByteArray signature = data.left(3);
    // The result is built aside and moved to `movie` only on success, so a failure leaves the
    // caller's movie as it was.
    PreparedMovie out;
    out.version = bytes[3];
    out.fileLength = getLE<uint32_t>(bytes + 4);
    if (signature == "FWS") {
        out.bytes = data;
    } else if (signature == "CWS") {
        // The lower bound keeps `fileLength - 8` from wrapping round; the upper one limits the
        // allocation below, whose size comes from the file.
        if (out.fileLength < 8 || out.fileLength > kMaxSwfBytes) {
            error = QStringLiteral("The compressed movie has an invalid length.");
            return false;
        }
        QByteArray plain(qsizetype(out.fileLength), Qt::Uninitialized);
        std::memcpy(plain.data(), "FWS", 3);
        std::memcpy(plain.data() + 3, bytes + 3, 5);
        if (!zlibInflateExact(bytes + 8, size_t(data.size()) - 8,
                              reinterpret_cast<uint8_t*>(plain.data()) + 8, out.fileLength - 8)) {
            error = QStringLiteral("The compressed movie is damaged or incomplete.");
            return false;
        }
        out.bytes = std::move(plain);
    } else if (signature == "ZWS") {
        // The RECT of this kind lies inside the compressed body, so the header is not read and
        // size, rate and frame count stay 0.
        out.bytes = data;
        movie = std::move(out);
        return true;
    } else {
        error = QStringLiteral("The file is not a SWF movie.");
        return false;
    }
    readHeaderFields(out.bytes, out);
    movie = std::move(out);
    return true;
}

QByteArray emptyMovie(int width, int height, uint8_t version) {
    // RECT with 16-bit fields: 5 + 4 x 16 bits = 69 bits, 9 bytes.
    const uint32_t xMax = uint32_t(Twips::fromPixels(width).get());
    const uint32_t yMax = uint32_t(Twips::fromPixels(height).get());
    std::vector<uint8_t> rect(9, 0);
    size_t bit = 0;
    auto put = [&](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i, ++bit)
            if ((value >> i) & 1)
                rect[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    };
    // The first value is the field width; xMin, xMax, yMin and yMax follow. The 3 bits left of the
    // 9 bytes stay 0 as padding.
    put(16, 5);
    put(0, 16);
    put(xMax, 16);
    put(0, 16);
    put(yMax, 16);
    std::vector<uint8_t> movie = {'F', 'W', 'S', version};
    const size_t lengthAt = movie.size();
    // Holds the place of the length, which is known only once the tags are written; the copy below
    // fills it in.
    putLE<uint32_t>(movie, 0);
    movie.insert(movie.end(), rect.begin(), rect.end());
    putLE<uint16_t>(movie, 30 << 8); // frames per second, 8.8
    putLE<uint16_t>(movie, 1);       // frame count
    // A tag's code sits above 6 bits of length: code 1 with length 0 is 0x40.
    putLE<uint16_t>(movie, 1 << 6);  // ShowFrame
    putLE<uint16_t>(movie, 0);       // End
    std::vector<uint8_t> length;
    putLE<uint32_t>(length, uint32_t(movie.size()));
    std::copy(length.begin(), length.end(), movie.begin() + std::ptrdiff_t(lengthAt));
    return QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size()));
}

} // namespace sc
