// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/compressed_bitmap.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/zlib_block.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace {

// Upper bound of deflate's expansion (1032:1) with a margin.
constexpr uint64_t kMaxInflateRatio = 1040;

// A stored size is usable when neither side is negative or above the cap; a
// zero side means an empty picture.
bool storedSizeAllowed(int64_t w, int64_t h) {
    return w >= 0 && h >= 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide;
}

// Read-only file opened without following a FIFO into a blocking read.
class InFile {
public:
    explicit InFile(const std::filesystem::path& file) {
        m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        // The descriptor is open by now, so a directory, FIFO or device has to be closed again
        // here. Only a regular file has a st_size that the length checks further down can rely on.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
            // Set after close, which may change errno itself, so that openError has a reason to
            // print.
            errno = EINVAL;
        }
        if (m_fd >= 0)
            m_size = st.st_size;
    }
    ~InFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int64_t size() const { return m_size; }

    // Reads exactly `size` bytes; false on an error or an early end.
    bool read(void* out, size_t size) {
        auto p = static_cast<uint8_t*>(out);
        while (size > 0) {
            // read may deliver fewer bytes than asked for, so the loop goes on from where it
            // stopped. A call interrupted by a signal is repeated; a result of 0 is the end of the
            // file and counts as failure.
            ssize_t n = ::read(m_fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }

private:
    int m_fd = -1;
    int64_t m_size = 0;
};

// Takes its reason from errno as the InFile constructor left it, so it has to be called before
// anything else can change errno.
std::string openError(const std::filesystem::path& file) {
    return "Cannot open file \"" + file.string() + "\": " + std::strerror(errno);
}

std::string readError(const std::filesystem::path& file) {
    return "Cannot read file \"" + file.string() + "\"";
}

// Opens `file` and reads its width and height, checked against the caps.
Status readSizeHeader(InFile& in, const std::filesystem::path& file, int& width, int& height) {
    if (!in.isOpen())
        return {ErrorKind::Io, openError(file)};
    uint8_t head[kCompressedBitmapSizeBytes];
    // On success the read position is left at offset 8, where loadRawBitmap goes on with the
    // pixels and readCompressedBitmapBlock with N.
    if (in.size() < int64_t(sizeof head) || !in.read(head, sizeof head))
        return {ErrorKind::Io, readError(file)};
    int32_t w = getLE<int32_t>(head);
    int32_t h = getLE<int32_t>(head + 4);
    // The sides are read as signed numbers, so a value with the top bit set shows up as negative
    // and is refused here.
    if (!storedSizeAllowed(w, h))
        return {ErrorKind::Malformed, "Invalid picture size in \"" + file.string() + "\""};
    width = w;
    height = h;
    return {};
}

// A zero-filled picture of a checked size, or a null one for an empty size.
Status allocatePicture(int64_t w, int64_t h, QImage& out) {
    if (w == 0 || h == 0) {
        out = QImage();
        return {};
    }
    out = QImage(int(w), int(h), kBitmapFormat);
    // The byte count has to match as well: callers fill the picture as one run of bytes, which is
    // right only when rows follow each other without padding.
    if (out.isNull() || out.sizeInBytes() != bitmapByteSize(w, h))
        return {ErrorKind::TooLarge, "Out of memory for a picture"};
    return {};
}

} // namespace

std::vector<uint8_t> encodeCompressedBlock(const QImage& picture) {
    QImage img = toBitmapFormat(picture);
    const uint8_t* pixels = nullptr;
    size_t size = 0;
    // An empty picture leaves the pointer null and the size 0; the block then still holds a zlib
    // stream, one of no bytes.
    if (!isEmptyBitmap(img)) {
        pixels = img.constBits();
        size = size_t(bitmapByteSize(img.width(), img.height()));
    }
    std::vector<uint8_t> z = zlibCompress(pixels, size);
    std::vector<uint8_t> out;
    out.reserve(4 + z.size());
    putLE<int32_t>(out, int32_t(z.size()));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

Status decodeCompressedBlock(const uint8_t* data, size_t size, int64_t width, int64_t height,
                             QImage& picture) {
    if (!storedSizeAllowed(width, height))
        return {ErrorKind::Malformed, "Invalid picture size"};
    // Has to come before the next test, where size - 4 would wrap round for a shorter input.
    if (size < 4)
        return {ErrorKind::Truncated, "Compressed picture is truncated"};
    int32_t n = getLE<int32_t>(data);
    if (n < 0 || uint64_t(n) > size - 4)
        return {ErrorKind::Truncated, "Compressed picture is truncated"};
    // Deflate expands at most 1032:1, so a stream too short for the picture
    // is refused before the picture is allocated.
    uint64_t expected = uint64_t(bitmapByteSize(width, height));
    // For a 100 x 100 picture 40000 bytes are expected: N = 30 allows 30 * 1040 + 1024 = 32224 and
    // is refused, N = 38 allows 40544 and goes on to the inflater.
    if (expected > uint64_t(n) * kMaxInflateRatio + 1024)
        return {ErrorKind::Malformed, "Compressed picture data is corrupt"};
    QImage img;
    if (Status s = allocatePicture(width, height, img); !s)
        return s;
    // An empty picture has no pixels to point at; its stream is still inflated, with 0 bytes
    // expected.
    uint8_t* out = img.isNull() ? nullptr : img.bits();
    if (!zlibInflateExact(data + 4, size_t(n), out, size_t(expected)))
        return {ErrorKind::Malformed, "Compressed picture data is corrupt"};
    // The caller's picture is replaced only after the last check, so the error returns above leave
    // it as it was.
    picture = std::move(img);
    return {};
}

std::vector<uint8_t> encodeCompressedBitmap(const QImage& picture) {
    std::vector<uint8_t> out;
    bool empty = isEmptyBitmap(picture);
    // Both sides are written as 0 for an empty picture, to agree with the block of zero pixels
    // that encodeCompressedBlock makes for it.
    putLE<int32_t>(out, empty ? 0 : picture.width());
    putLE<int32_t>(out, empty ? 0 : picture.height());
    std::vector<uint8_t> block = encodeCompressedBlock(picture);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

Status decodeCompressedBitmap(const uint8_t* data, size_t size, QImage& picture) {
    if (size < kCompressedBitmapHeaderBytes)
        return {ErrorKind::Malformed, "Not a compressed picture"};
    // The block starts at offset 8, so its size still includes the four bytes of N. The sides and
    // N are checked in decodeCompressedBlock.
    return decodeCompressedBlock(data + kCompressedBitmapSizeBytes,
                                 size - kCompressedBitmapSizeBytes, getLE<int32_t>(data),
                                 getLE<int32_t>(data + 4), picture);
}

Status decodeRawBitmap(const uint8_t* data, size_t size, QImage& picture) {
    if (size < kCompressedBitmapSizeBytes)
        return {ErrorKind::Malformed, "Not a raw picture"};
    int64_t w = getLE<int32_t>(data);
    int64_t h = getLE<int32_t>(data + 4);
    if (!storedSizeAllowed(w, h))
        return {ErrorKind::Malformed, "Invalid picture size"};
    uint64_t bytes = uint64_t(bitmapByteSize(w, h));
    // A 2 x 2 picture needs 16 bytes after the 8 of the header, so 24 in total. Further bytes are
    // ignored.
    if (bytes > size - kCompressedBitmapSizeBytes)
        return {ErrorKind::Truncated, "Raw picture is truncated"};
    QImage img;
    if (Status s = allocatePicture(w, h, img); !s)
        return s;
    // With 0 bytes the picture is null and has no pixel memory to copy into.
    if (bytes)
        std::memcpy(img.bits(), data + kCompressedBitmapSizeBytes, bytes);
    picture = std::move(img);
    return {};
}

Status saveCompressedBitmap(const QImage& picture, const std::filesystem::path& file) {
    // An empty picture skips the size test because it is stored as 0 x 0.
    if (!isEmptyBitmap(picture) && !bitmapSizeAllowed(picture.width(), picture.height()))
        return {ErrorKind::TooLarge, "Picture is too large to store"};
    AtomicFile out(file);
    out.write(encodeCompressedBitmap(picture));
    return out.commit();
}

Status loadCompressedBitmap(QImage& picture, const std::filesystem::path& file) {
    int w = 0, h = 0;
    std::vector<uint8_t> block;
    if (Status s = readCompressedBitmapBlock(file, w, h, block); !s)
        return s;
    // The decoder knows no file name, so its message is extended here while the kind of error is
    // kept.
    if (Status s = decodeCompressedBlock(block.data(), block.size(), w, h, picture); !s)
        return {s.kind(), s.message() + " in \"" + file.string() + "\""};
    return {};
}

Status loadRawBitmap(QImage& picture, const std::filesystem::path& file) {
    InFile in(file);
    int w = 0, h = 0;
    if (Status s = readSizeHeader(in, file, w, h); !s)
        return s;
    int64_t bytes = bitmapByteSize(w, h);
    // Compared before the picture is allocated, so a short file with large sides costs no pixel
    // memory.
    if (bytes > in.size() - int64_t(kCompressedBitmapSizeBytes))
        return {ErrorKind::Truncated, "Raw picture \"" + file.string() + "\" is truncated"};
    QImage img;
    if (Status s = allocatePicture(w, h, img); !s)
        return s;
    // The file is read straight into the pixels, relying on allocatePicture having refused a
    // picture with padded rows.
    if (bytes > 0 && !in.read(img.bits(), size_t(bytes)))
        return {ErrorKind::Io, readError(file)};
    picture = std::move(img);
    return {};
}

Status readBitmapFileSize(const std::filesystem::path& file, int& width, int& height) {
    InFile in(file);
    return readSizeHeader(in, file, width, height);
}

Status readCompressedBitmapBlock(const std::filesystem::path& file, int& width, int& height,
                                 std::vector<uint8_t>& block) {
    InFile in(file);
    int w = 0, h = 0;
    if (Status s = readSizeHeader(in, file, w, h); !s)
        return s;
    uint8_t nBytes[4];
    // A file of 8 to 11 bytes passes the size header but has no complete N.
    if (in.size() < int64_t(kCompressedBitmapHeaderBytes) || !in.read(nBytes, sizeof nBytes))
        return {ErrorKind::Truncated, "Compressed picture \"" + file.string() + "\" is truncated"};
    int32_t n = getLE<int32_t>(nBytes);
    // In a file of 100 bytes N can be at most 88, what is left after the 12 header bytes.
    if (n < 0 || int64_t(n) > in.size() - int64_t(kCompressedBitmapHeaderBytes))
        return {ErrorKind::Truncated, "Compressed picture \"" + file.string() + "\" is truncated"};
    // N stays in front of the stream, so the result has the form decodeCompressedBlock takes.
    std::vector<uint8_t> bytes(nBytes, nBytes + 4);
    bytes.resize(4 + size_t(n));
    if (n > 0 && !in.read(bytes.data() + 4, size_t(n)))
        return {ErrorKind::Io, readError(file)};
    // The three results are set together at the end; a failure leaves the caller's values alone.
    width = w;
    height = h;
    block = std::move(bytes);
    return {};
}

} // namespace sc
