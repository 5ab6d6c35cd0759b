// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/typed_stream.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/code_page.h"
#include "common/zlib_block.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace sc {

namespace {

// Keeps a byte buffer with one position that typed reads and writes move along, and stores it in
// files behind a magic, version and flag header. Fixed-size reads end in take, which on a shortage
// delivers zeros, leaves the position alone and sets m_failed, so a caller can read several values
// and test failed() once. Writes end in write, which overwrites or extends the buffer at the
// position. m_lossy records text that could not be stored in full. loadFromFile sets the version
// by which readBitmap chooses its pixel layout, so the version must be in place before pictures
// are read.
constexpr size_t kFileHeaderTail = 3; // major, minor, flag
constexpr uint8_t kFirstObjectKind = 1;
constexpr uint8_t kLastObjectKind = 20;
constexpr size_t kMaxDeflateRatio = 1032;

// On a shortage readBytes zeroes buf, so the value is 0 and only the failure flag tells it from a
// stored zero.
template <typename T> T readLE(TKStream& s) {
    uint8_t buf[sizeof(T)];
    s.readBytes(buf, sizeof(T));
    return getLE<T>(buf);
}

// Shifting the unsigned form puts the low byte first whatever the host's byte order: 0x0102 is
// written as 02 01.
template <typename T> void writeLE(TKStream& s, T v) {
    using U = std::make_unsigned_t<T>;
    uint8_t buf[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        buf[i] = uint8_t(U(v) >> (8 * i));
    s.write(buf, sizeof(T));
}

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

} // namespace

int32_t realToStored(float value) {
    // NaN would fail both range comparisons below and reach the integer cast, which is undefined
    // for it.
    if (std::isnan(value))
        return 0;
    // The product is formed at extended precision so that the float's exact
    // value decides the rounding (0.1f -> 100, 0.0005f -> 1).
    long double scaled = std::nearbyint(static_cast<long double>(value) * 1000.0L);
    // The limits are tested before the cast because converting an out-of-range value is undefined.
    // 3000000.0f scales to 3000000000 and is stored as 2147483647.
    if (scaled >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (scaled <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

float storedToReal(int32_t stored) {
    return static_cast<float>(stored / 1000.0L);
}

std::string streamFileMagic(const std::filesystem::path& path) {
    // path::extension() gives "" for a name without a dot and "." for a
    // name ending in one; both make an empty magic. Leading-dot names such as
    // ".sc" count as having no extension there, but the file name's last dot
    // is what decides, so take it from the name directly.
    std::string name = path.filename().string();
    // "film.sc" and ".sc" both give "SC". The text is converted to stored bytes because it is
    // compared with the raw start of a file.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    return upperAscii(toStoredText(std::string_view(name).substr(dot + 1)));
}

// --- memory-stream operations ---

void TKStream::setSize(int64_t newSize) {
    // A negative size counts as 0. Growth adds zero bytes and leaves the position; shrinking pulls
    // the position back to the new end.
    if (newSize < 0)
        newSize = 0;
    m_data.resize(size_t(newSize), 0);
    m_position = std::min(m_position, newSize);
}

// Resets both flags and releases the data, but leaves the version as it was.
void TKStream::clear() {
    m_data.clear();
    m_data.shrink_to_fit();
    m_position = 0;
    m_failed = false;
    m_lossy = false;
}

// Delivers what is there and returns that count; unlike readBytes it neither zeroes the rest nor
// marks the stream failed.
size_t TKStream::read(void* dst, size_t count) {
    size_t n = std::min(count, size_t(remaining()));
    if (n > 0) {
        std::memcpy(dst, m_data.data() + m_position, n);
        m_position += int64_t(n);
    }
    return n;
}

bool TKStream::readBytes(void* dst, size_t count) {
    return take(static_cast<uint8_t*>(dst), count);
}

// All or nothing: a short stream consumes no bytes. A count of 0 succeeds even at the end or after
// an earlier failure.
bool TKStream::take(uint8_t* out, size_t n) {
    if (n == 0)
        return true;
    if (size_t(remaining()) < n) {
        std::memset(out, 0, n);
        m_failed = true;
        return false;
    }
    std::memcpy(out, m_data.data() + m_position, n);
    m_position += int64_t(n);
    return true;
}

void TKStream::write(const void* src, size_t count) {
    if (count == 0)
        return;
    // Writing 8 bytes at position 4 of a 10-byte stream ends at 12: six bytes are overwritten and
    // two appended. src must not point into m_data, because growing may move the buffer.
    size_t end = size_t(m_position) + count;
    if (end > m_data.size()) {
        // Grow geometrically so long runs of small values stay linear.
        if (end > m_data.capacity())
            m_data.reserve(std::max(end, m_data.capacity() * 2));
        m_data.resize(end, 0);
    }
    std::memcpy(m_data.data() + m_position, src, count);
    m_position = int64_t(end);
}

bool TKStream::copyFrom(TKStream& src, int64_t count) {
    // A count of 0 means the whole source from its start, wherever its position was.
    if (count == 0) {
        src.setPosition(0);
        count = src.size();
    }
    // A shortage marks the source as failed, not this stream, and copies nothing.
    if (count < 0 || src.remaining() < count) {
        src.setFailed();
        return false;
    }
    // Copy through a temporary so copying a stream into itself is safe.
    std::vector<uint8_t> block(src.m_data.begin() + src.m_position,
                               src.m_data.begin() + src.m_position + count);
    // The source moves on before the write. When a stream is copied into itself, the block
    // therefore lands after the bytes just read and not on top of them.
    src.m_position += count;
    write(block);
    return true;
}

void TKStream::setBytes(std::vector<uint8_t> bytes) {
    m_data = std::move(bytes);
    m_position = 0;
}

std::vector<uint8_t> TKStream::takeBytes() {
    std::vector<uint8_t> out = std::move(m_data);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly to match position
    // 0.
    m_data.clear();
    m_position = 0;
    return out;
}

// --- typed values ---

uint8_t TKStream::readByte() {
    uint8_t v = 0;
    take(&v, 1);
    return v;
}

bool TKStream::readBoolean() {
    return readByte() != 0;
}
uint16_t TKStream::readWord() {
    return readLE<uint16_t>(*this);
}
int16_t TKStream::readSmallInt() {
    return readLE<int16_t>(*this);
}
int32_t TKStream::readInteger() {
    return readLE<int32_t>(*this);
}
uint32_t TKStream::readCardinal() {
    return readLE<uint32_t>(*this);
}
int64_t TKStream::readInt64() {
    return readLE<int64_t>(*this);
}
float TKStream::readReal() {
    return storedToReal(readInteger());
}

double TKStream::readDouble() {
    // The bits are put together as an integer and then copied, which handles byte order without
    // reinterpreting a pointer.
    const uint64_t bits = readLE<uint64_t>(*this);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string TKStream::readRawString() {
    // A 16-bit length comes first. If fewer bytes follow than it says, the result is empty, the
    // stream is failed and the position stays just after the length.
    uint16_t n = readWord();
    if (failed() && n == 0)
        return {};
    std::string s(n, '\0');
    if (!take(reinterpret_cast<uint8_t*>(s.data()), n))
        return {};
    return s;
}

std::string TKStream::readString() {
    return fromStoredText(readRawString());
}

bool TKStream::readBitmap(QImage& bmp) {
    // Cleared first and assigned only at the end, so a failed read leaves the caller with a null
    // image.
    bmp = QImage();
    int32_t w = readInteger();
    int32_t h = readInteger();
    if (failed())
        return false;
    if (w == 0 || h == 0) {
        // Nothing follows either zero; both zero is the normal empty picture.
        return true;
    }
    // The size is checked before a byte count is computed or memory is allocated from values read
    // from the stream.
    if (!bitmapSizeAllowed(w, h)) {
        m_failed = true;
        return false;
    }
    const size_t pixelBytes = size_t(bitmapByteSize(w, h));
    // Up to version 50 the pixels follow uncompressed and without a length. The remaining bytes
    // are checked first, so a short stream does not cause an allocation.
    if (getVersion() <= 50) {
        if (size_t(remaining()) < pixelBytes) {
            m_failed = true;
            return false;
        }
        QImage img = newBitmap(w, h);
        if (img.isNull()) {
            m_failed = true;
            return false;
        }
        take(img.bits(), pixelBytes);
        bmp = std::move(img);
        return true;
    }
    // Later versions store a compressed block behind its length, which has to lie within the rest
    // of the stream.
    int32_t c = readInteger();
    if (failed() || c < 0 || c > remaining()) {
        m_failed = true;
        return false;
    }
    // Deflate expands at most about 1032:1, so a block too small for the
    // picture is refused before the picture is allocated.
    if (pixelBytes > size_t(c) * kMaxDeflateRatio + 64) {
        // A 1000 x 1000 picture, 4000000 bytes at four per pixel, is refused here when c is below
        // 3876.
        m_failed = true;
        return false;
    }
    QImage img = newBitmap(w, h);
    // The block is inflated as one run over all rows, so the image must have no padding between
    // them.
    if (img.isNull() || size_t(img.sizeInBytes()) != pixelBytes) {
        m_failed = true;
        return false;
    }
    const uint8_t* block = m_data.data() + m_position;
    // Moved before inflating, so the position is past the block even when its content is corrupt.
    m_position += c;
    if (!zlibInflateExact(block, size_t(c), img.bits(), pixelBytes)) {
        m_failed = true;
        return false;
    }
    bmp = std::move(img);
    return true;
}

void TKStream::writeByte(uint8_t v) {
    write(&v, 1);
}
void TKStream::writeBoolean(bool v) {
    writeByte(v ? 1 : 0);
}
void TKStream::writeWord(uint16_t v) {
    writeLE(*this, v);
}
void TKStream::writeSmallInt(int16_t v) {
    writeLE(*this, v);
}
void TKStream::writeInteger(int32_t v) {
    writeLE(*this, v);
}
void TKStream::writeCardinal(uint32_t v) {
    writeLE(*this, v);
}
void TKStream::writeInt64(int64_t v) {
    writeLE(*this, v);
}
void TKStream::writeReal(float v) {
    writeInteger(realToStored(v));
}

void TKStream::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeLE(*this, bits);
}

bool TKStream::writeRawString(std::string_view bytes) {
    // The length field keeps the low 16 bits and only that many bytes follow,
    // so the stream stays readable; the loss is reported, not hidden.
    const uint16_t n = uint16_t(bytes.size() & 0xFFFF);
    // For 70000 bytes n is 4464, and just the first 4464 bytes follow.
    writeWord(n);
    write(bytes.data(), n);
    if (bytes.size() > kMaxStreamStringBytes) {
        m_lossy = true;
        return false;
    }
    return true;
}

bool TKStream::writeString(std::string_view utf8) {
    bool lost = false;
    std::string stored = toStoredText(utf8, &lost);
    if (lost)
        m_lossy = true;
    // writeRawString stands first in the condition so that the text is written even when
    // characters were lost; false reports either kind of loss.
    return writeRawString(stored) && !lost;
}

void TKStream::writeBitmap(const QImage& bmp) {
    // Two zeros stand for an empty picture; readBitmap stops after them and expects no length or
    // block.
    if (isEmptyBitmap(bmp)) {
        writeInteger(0);
        writeInteger(0);
        return;
    }
    const QImage img = toBitmapFormat(bmp);
    const int w = img.width();
    const int h = img.height();
    std::vector<uint8_t> pixels(size_t(bitmapByteSize(w, h)));
    const size_t rowBytes = size_t(w) * 4;
    // Copied row by row because a QImage line may be longer than its pixels, while the stored form
    // has none of that padding.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + size_t(y) * rowBytes, img.constScanLine(y), rowBytes);
    const std::vector<uint8_t> block = zlibCompress(pixels.data(), pixels.size());
    // Width, height, block length, block: the layout readBitmap expects for versions above 50.
    writeInteger(w);
    writeInteger(h);
    writeInteger(int32_t(block.size()));
    write(block);
}

// Peeks without moving the position, so the tag is still there for the next read; at the end of
// the stream the answer is false.
bool TKStream::isObjectTagNext() const {
    if (remaining() < 1)
        return false;
    const uint8_t b = m_data[size_t(m_position)];
    return b >= kFirstObjectKind && b <= kLastObjectKind;
}

// --- stream files ---

std::vector<uint8_t> TKStream::fileBytes(const std::filesystem::path& name, uint8_t flag) const {
    // Builds in memory the same bytes that saveToFile writes, so a change to the header must be
    // made in both. For "film.sc" they start with S, C, then major, minor and flag.
    const std::string magic = streamFileMagic(name);
    std::vector<uint8_t> bytes(magic.begin(), magic.end());
    bytes.push_back(kStreamMajorVersion);
    bytes.push_back(kStreamMinorVersion);
    bytes.push_back(flag);
    bytes.insert(bytes.end(), m_data.begin(), m_data.end());
    return bytes;
}

Status TKStream::saveToFile(const std::filesystem::path& path, uint8_t flag, bool durable) const {
    const std::string magic = streamFileMagic(path);
    std::vector<uint8_t> header(magic.begin(), magic.end());
    header.push_back(kStreamMajorVersion);
    header.push_back(kStreamMinorVersion);
    header.push_back(flag);
    // Header and data are handed over separately, which spares a joined copy of m_data; the
    // outcome of the save comes from commit.
    AtomicFile file(path);
    file.write(header);
    file.write(m_data);
    return file.commit(durable);
}

Status TKStream::loadFromFile(const std::filesystem::path& path) {
    // Earlier content goes first, so a load that fails leaves an empty stream.
    clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {errno == ENOENT ? ErrorKind::Missing : ErrorKind::Io,
                "Cannot open file \"" + path.string() + "\": " + std::strerror(errno)};
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (in.bad())
        return {ErrorKind::Io, "Cannot read file \"" + path.string() + "\"."};
    const std::string magic = streamFileMagic(path);
    const size_t m = magic.size();
    // Checked before the magic and the three header bytes are indexed. A name without an extension
    // has an empty magic, so three bytes are enough.
    if (content.size() < m + kFileHeaderTail)
        return {ErrorKind::Truncated, "File \"" + path.string() + "\" is too short."};
    // The expected magic comes from the file's own name, so a renamed extension makes the load
    // fail. Lower-case letters in the file are accepted.
    if (upperAscii(std::string(content.begin(), content.begin() + m)) != magic)
        return {ErrorKind::Malformed,
                "File \"" + path.string() + "\" is not a " + magic + " file."};
    const uint8_t major = content[m];
    const uint8_t minor = content[m + 1];
    const uint8_t flag = content[m + 2];
    setVersion(major, minor);
    // Only content with flag 0 is kept. With another flag the version is set but the stream stays
    // empty.
    if (flag == 0) {
        // The header is cut off, so position 0 is the first byte of the payload.
        content.erase(content.begin(), content.begin() + int64_t(m + kFileHeaderTail));
        m_data = std::move(content);
    }
    m_position = 0;
    return {};
}

} // namespace sc
