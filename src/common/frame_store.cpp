// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_store.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/compressed_bitmap.h"
#include "common/frame_deflate.h"
#include "common/palette_bmp.h"
#include "common/zlib_block.h"

#include <QRegion>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace {

// Changes accumulated since the last key record are measured against a
// 1024 x 768 screen, whatever the picture's size.
constexpr double kKeyRuleArea = 786432.0;
// The percentage is rounded before it is compared, so the limit is reached at about 19.5 percent:
// 153,355 changed pixels are just over 19.5 percent of the area and round to 20.
constexpr double kKeyRulePercent = 20.0;

// Longest timeline accepted from an index: 24 hours at 30 frames per second.
// Keeps the frame table and the time arithmetic of foreign files bounded.
constexpr int64_t kMaxFrameNumber = 30LL * 60 * 60 * 24;

// Upper bound of deflate's expansion (1032:1) with a margin.
constexpr int64_t kMaxInflateRatio = 1040;

// A BMP of a w x h area: headers, a palette and rows padded to 4 bytes, with
// room for the longer info headers other writers use.
constexpr int64_t kBmpOverhead = 2048;

constexpr int64_t kBlockHeaderBytes = kFrameBlockHeaderBytes;

constexpr int kMaxCoveredPieces = 512;

// The level at which a recording deflates its changed-rectangle blocks: about
// a quarter of the default level's time, for a take about an eighth larger.
constexpr int kFastBlockLevel = 1;

// Frame of a stored time: the time truncated, kept inside int range so that
// odd values set by callers cannot overflow the frame arithmetic.
int frameOf(double time) {
    // NaN is the one value unequal to itself. It would pass both range tests below and reach the
    // conversion to int, which has no defined result for it.
    if (!(time == time)) // NaN
        return 0;
    // Truncation goes toward zero, so 12.9 gives frame 12 and -0.5 gives frame 0. Half the int
    // range leaves room for callers that add 1 to a start or subtract two of them.
    const double t = std::trunc(time);
    if (t > double(INT_MAX / 2))
        return INT_MAX / 2;
    if (t < double(INT_MIN / 2))
        return INT_MIN / 2;
    return int(t);
}

// Right and bottom are exclusive: in a 100 x 50 picture right may be 100, but left at most 99.
// Empty and reversed rectangles fail. Once this has passed, width() and height() are positive and
// row copies computed from the rectangle stay inside the picture, so it has to run before either
// is used for memory access.
bool rectInside(const TKFrameRect& r, int32_t w, int32_t h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w &&
           r.bottom <= h;
}

// Largest inflated content a record's block can legitimately hold.
int64_t contentCap(const TKFrameRecord& rec) {
    const int64_t pixels = int64_t(rec.width) * rec.height;
    if (rec.kind == TKFrameRecord::kKey)
        return rec.format == TKFrameRecord::kFormatRaw
                   ? pixels * 4
                   : kBmpOverhead + (rec.width + 4) * int64_t(rec.height);
    // Each rectangle has its own payload, so the allowances add up. A 100 x 50 palette rectangle
    // counts 2048 + 5000 + 200 = 7248 bytes, the 200 being room for up to 4 bytes of padding in
    // each row.
    int64_t sum = 0;
    for (const TKFrameRect& r : rec.rects) {
        const int64_t area = int64_t(r.width()) * r.height();
        sum += rec.format == TKFrameRecord::kFormatRaw
                   ? area * 4
                   : kBmpOverhead + area + 4 * int64_t(r.height());
    }
    return sum;
}

} // namespace

TKFMFile::TKFMFile()
    : m_deflater(std::make_unique<FrameBlockDeflater>()),
      m_keyBands(std::make_unique<KeyBlockDeflater>()) {}

// Closes the descriptor without syncing it or writing an index. Records added since the last
// saveIndex are lost with the object, although their blocks may be in the data file.
TKFMFile::~TKFMFile() {
    closeDataFile();
}

// The store gets one 0 x 0 record, so lookups find an index while there is no picture. The flag
// makes getFirstFrameSize answer 0 x 0 for as long as it is set.
std::unique_ptr<TKFMFile> TKFMFile::createEmpty() {
    auto store = std::make_unique<TKFMFile>();
    store->m_isEmptyMovie = true;
    store->addEmptyFrame();
    return store;
}

Status TKFMFile::fail(ErrorKind kind, const std::string& text) {
    return {kind, text};
}

Status TKFMFile::fail(const Status& status) {
    return status;
}

// --- data file ---

Status TKFMFile::openDataFile(bool write) {
    // A writable descriptor also serves reads. A read-only one does not serve writes: it is closed
    // below and the file is opened again with O_RDWR.
    if (m_fd >= 0 && (m_dataFileWritable || !write))
        return {};
    closeDataFile();
    const std::string path = dataFilePath();
    // O_NONBLOCK keeps the open from waiting when the path names a FIFO, which the file type test
    // below then turns away. O_CLOEXEC keeps the descriptor out of programs started by this
    // process.
    const int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return fail(ErrorKind::Io,
                    "Cannot open frame data \"" + path + "\": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ErrorKind::Malformed, "Frame data \"" + path + "\" is not a regular file");
    }
    m_fd = fd;
    m_dataFileWritable = write;
    // The size is taken once here and afterwards kept current by appendBytes. Range checks on
    // blocks use this value instead of asking the file system for every read.
    m_dataSize = st.st_size;
    return {};
}

void TKFMFile::closeDataFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_dataFileWritable = false;
    m_dataSize = 0;
}

// Writes at the end of the known data and reports where the bytes begin. `offset` and m_dataSize
// change only after the last byte is written, so a failed append leaves the store's view of the
// file as it was.
Status TKFMFile::appendBytes(const uint8_t* data, size_t size, int64_t& offset) {
    if (Status s = openDataFile(true); !s)
        return s;
    const int64_t start = m_dataSize;
    size_t done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than asked. The position is computed from `start` and
        // `done`, so the next round continues exactly where this one stopped, without relying on
        // the descriptor's file position.
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, off_t(start + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so it is reported as a full disk. The text is fetched
            // before ftruncate, which could overwrite errno.
            const std::string why = std::strerror(n < 0 ? errno : ENOSPC);
            // A half-written block must not stay in front of the next one.
            [[maybe_unused]] const int rc = ::ftruncate(m_fd, off_t(start));
            return fail(ErrorKind::Io,
                        "Cannot write frame data \"" + dataFilePath() + "\": " + why);
        }
        done += size_t(n);
    }
    offset = start;
    m_dataSize = start + int64_t(size);
    return {};
}

Status TKFMFile::readRaw(int64_t offset, void* out, size_t size) {
    if (Status s = openDataFile(false); !s)
        return s;
    // Subtracting the offset from the file size cannot overflow once the offset is known not to be
    // negative, while adding offset and size could.
    if (offset < 0 || int64_t(size) > m_dataSize - offset)
        return fail(ErrorKind::Malformed,
                    "Frame block lies outside the data file \"" + dataFilePath() + "\"");
    auto p = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before the size measured at opening. It counts as an error, since
        // otherwise the loop would never finish.
        if (n <= 0)
            return fail(ErrorKind::Io, "Cannot read frame data \"" + dataFilePath() + "\"");
        p += n;
        offset += n;
        size -= size_t(n);
    }
    return {};
}

// --- blocks ---

Status TKFMFile::finishBlock(TKFrameRecord& rec, int64_t blockSize) {
    // A negative size means that the block is still to be made from m_contentBuffer. The raw key
    // path passes the size of a block that is already in m_blockBuffer, and compressing again
    // would overwrite it.
    if (blockSize < 0)
        blockSize =
            m_deflater->compress(m_contentBuffer.data(), m_contentBuffer.size(), m_blockBuffer,
                                 m_fastCompression ? kFastBlockLevel : kZlibDefaultLevel);
    if (blockSize < 0)
        return fail(ErrorKind::Failed, "Cannot compress frame block");
    int64_t offset = 0;
    // The buffer may be longer than the block, because the deflaters grow it and never shrink it.
    // blockSize, not the buffer's size, decides what is written.
    if (Status s = appendBytes(m_blockBuffer.data(), size_t(blockSize), offset); !s)
        return s;
    rec.offset = offset;
    rec.size = int32_t(blockSize);
    return {};
}

// Stores the whole picture as one block: raw pixels go through m_keyBands, palette pictures
// through m_contentBuffer and finishBlock. The record's kind and size are set after the block has
// been stored; its rectangles are left as the caller filled them.
Status TKFMFile::writeKeyBlock(TKFrameRecord& rec, const QImage& source) {
    const QImage picture = toBitmapFormat(source);
    if (!bitmapSizeAllowed(picture.width(), picture.height()))
        return fail(ErrorKind::TooLarge, "Frame picture size out of range");
    if (rec.format == TKFrameRecord::kFormatRaw) {
        const int64_t blockSize = m_keyBands->encode(picture, m_blockBuffer);
        if (blockSize < 0)
            return fail(ErrorKind::Failed, "Cannot compress frame block");
        if (Status s = finishBlock(rec, blockSize); !s)
            return s;
    } else if (rec.format == TKFrameRecord::kFormatPalette) {
        // appendPaletteBmp adds to the end of the buffer, so content left by an earlier block has
        // to go first.
        m_contentBuffer.clear();
        if (!appendPaletteBmp(picture, picture.rect(), m_contentBuffer))
            return fail(ErrorKind::Failed, "Cannot reduce the frame picture to 256 colours");
        if (Status s = finishBlock(rec); !s)
            return s;
    } else {
        return fail(ErrorKind::Unsupported,
                    "Unknown frame pixel format " + std::to_string(rec.format));
    }
    rec.kind = TKFrameRecord::kKey;
    rec.width = picture.width();
    rec.height = picture.height();
    return {};
}

// Works in two passes. The first checks every rectangle and gives it a place in the block; the
// second, for raw pixels, copies the rows. Palette payloads are built in the first pass, since
// their size is known only once they have been made. `rec.rects` is replaced after the block has
// been stored.
Status TKFMFile::writeDeltaBlock(TKFrameRecord& rec, const QImage& source,
                                 const RectsArray& changed) {
    const QImage picture = toBitmapFormat(source);
    if (!bitmapSizeAllowed(picture.width(), picture.height()))
        return fail(ErrorKind::TooLarge, "Frame picture size out of range");
    if (rec.format != TKFrameRecord::kFormatRaw && rec.format != TKFrameRecord::kFormatPalette)
        return fail(ErrorKind::Unsupported,
                    "Unknown frame pixel format " + std::to_string(rec.format));
    std::vector<TKFrameRect> rects;
    rects.reserve(changed.size());
    int64_t content = 0;
    m_contentBuffer.clear();
    for (const PixelRect& c : changed) {
        TKFrameRect r{c.left, c.top, c.right, c.bottom, 0, 0, false};
        if (!rectInside(r, picture.width(), picture.height()))
            return fail(ErrorKind::Malformed, "Changed rectangle outside the frame picture");
        int64_t payload = 0;
        if (rec.format == TKFrameRecord::kFormatRaw) {
            // For example, a 10 x 5 rectangle takes 200 bytes at offset 0, and a 4 x 4 one after
            // it takes 64 bytes at offset 200, for a content of 264 bytes.
            payload = int64_t(r.width()) * r.height() * 4;
        } else {
            const size_t before = m_contentBuffer.size();
            if (!appendPaletteBmp(picture, QRect(r.left, r.top, r.width(), r.height()),
                                  m_contentBuffer))
                return fail(ErrorKind::Failed, "Cannot reduce a changed rectangle to 256 colours");
            payload = int64_t(m_contentBuffer.size() - before);
        }
        // Payload positions and the content size are stored as int32. The check comes before the
        // casts below, which would otherwise cut the values.
        if (content + payload > INT32_MAX)
            return fail(ErrorKind::TooLarge, "Changed rectangles too large for one frame block");
        r.payloadOffset = int32_t(content);
        r.payloadSize = int32_t(payload);
        content += payload;
        rects.push_back(r);
    }

    // Without rectangles there is nothing to compress and the record has no block. needsKeyFrame
    // sees the size of 0 and makes the next picture a key record.
    if (rects.empty()) {
        rec.offset = 0;
        rec.size = 0;
    } else {
        if (rec.format == TKFrameRecord::kFormatRaw) {
            // The payloads are the rectangles' rows one after another.
            m_contentBuffer.resize(size_t(content));
            // The rectangles are visited in the same order as in the first pass, so `out` arrives
            // at each one's payloadOffset without being set to it.
            uint8_t* out = m_contentBuffer.data();
            for (const TKFrameRect& r : rects) {
                const size_t rowBytes = size_t(r.width()) * 4;
                for (int y = r.top; y < r.bottom; ++y, out += rowBytes)
                    std::memcpy(out, picture.constScanLine(y) + size_t(r.left) * 4, rowBytes);
            }
        }
        if (Status s = finishBlock(rec); !s)
            return s;
    }
    rec.kind = TKFrameRecord::kChanged;
    rec.rects = std::move(rects);
    rec.width = picture.width();
    rec.height = picture.height();
    return {};
}

// Reads a record's block and checks its header without inflating anything. `stream` points into
// m_blockBuffer, so it must be used before the next block is read or compressed.
Status TKFMFile::loadBlock(const TKFrameRecord& rec, int64_t& contentSize, const uint8_t*& stream,
                           size_t& streamSize) {
    if (rec.size < kBlockHeaderBytes || rec.offset < 0)
        return fail(ErrorKind::Malformed, "Frame record has no valid block");
    if (Status s = openDataFile(false); !s)
        return s;
    // This test comes before the buffer is grown, so a record with a false size cannot cause an
    // allocation larger than the data file.
    if (int64_t(rec.size) > m_dataSize - rec.offset)
        return fail(ErrorKind::Malformed,
                    "Frame block lies outside the data file \"" + dataFilePath() + "\"");
    if (m_blockBuffer.size() < size_t(rec.size))
        m_blockBuffer.resize(size_t(rec.size));
    if (Status s = readRaw(rec.offset, m_blockBuffer.data(), size_t(rec.size)); !s)
        return s;
    // R is the content size and Z the stream size. Both are read as signed values, which lets the
    // next test catch negative ones. Z may be smaller than the space in the block, but not larger.
    const int64_t r = getLE<int32_t>(m_blockBuffer.data());
    const int64_t z = getLE<int32_t>(m_blockBuffer.data() + 4);
    if (r < 0 || z < 0 || z > int64_t(rec.size) - kBlockHeaderBytes)
        return fail(ErrorKind::Malformed, "Frame block header is corrupt");
    // Callers size their output by R. For a stream of 10 bytes up to 10 * 1040 + 64 = 10464
    // content bytes are accepted; a larger claim fails before memory is reserved for it.
    if (r > z * kMaxInflateRatio + 64)
        return fail(ErrorKind::Malformed,
                    "Frame block claims more content than its stream can hold");
    contentSize = r;
    stream = m_blockBuffer.data() + kBlockHeaderBytes;
    streamSize = size_t(z);
    return {};
}

Status TKFMFile::readBlock(const TKFrameRecord& rec, std::vector<uint8_t>& content,
                           int64_t* contentSize, int64_t needed) {
    int64_t r = 0;
    const uint8_t* stream = nullptr;
    size_t z = 0;
    if (Status s = loadBlock(rec, r, stream, z); !s)
        return s;
    // The header may agree with its stream and still not fit the record. This bounds the
    // allocation by the record's picture size and rectangles.
    if (r > contentCap(rec))
        return fail(ErrorKind::Malformed, "Frame block content is larger than its record allows");
    // A negative `needed` asks for the whole content, otherwise just the first bytes are inflated.
    // contentSize still reports the full R, so a caller can tell that it received a part.
    const int64_t n = needed < 0 ? r : std::min(needed, r);
    content.resize(size_t(n));
    if (!zlibInflateExact(stream, z, content.data(), size_t(n)))
        return fail(ErrorKind::Malformed, "Frame block is not valid zlib data");
    if (contentSize)
        *contentSize = r;
    return {};
}

// --- appending ---

bool TKFMFile::needsKeyFrame(const QImage& picture) const {
    if (m_records.empty())
        return true;
    const TKFrameRecord& last = m_records.back();
    // A changed-rectangle record is painted over the picture before it, so both must have the same
    // size. A last record without a block is either empty or a change without rectangles, and a
    // key record follows it too.
    if (last.size == 0 || last.width != picture.width() || last.height != picture.height())
        return true;
    // Sums the rectangles of the change records back to the latest key record. A pixel that
    // changed in three records counts three times, and the changes of the picture now being added
    // are not included. This limits how much painting decodeFrame has to do from a key record.
    int64_t area = 0;
    for (auto it = m_records.rbegin();
         it != m_records.rend() && it->kind == TKFrameRecord::kChanged; ++it)
        for (const TKFrameRect& r : it->rects)
            area += int64_t(r.width()) * r.height();
    return std::nearbyint(double(area) * 100.0 / kKeyRuleArea) >= kKeyRulePercent;
}

Status TKFMFile::cacheLastPicture() {
    // The picture itself is not wanted here: getFrame leaves it in m_cachedPicture, where addFrame
    // compares against it. While recording, addFrame keeps the cache on the last record, so this
    // normally returns at once.
    const int last = count() - 1;
    if (m_cachedIndex == last)
        return {};
    QImage picture;
    return getFrame(picture, last);
}

// Compares the picture with the last one, stores it as a key or a change record and leaves it in
// the cache as the base for the next call. An unchanged picture adds no record and still succeeds,
// so a caller cannot count records by counting calls.
Status TKFMFile::addFrame(const QImage& source, uint8_t format, double time) {
    if (format != TKFrameRecord::kFormatRaw && format != TKFrameRecord::kFormatPalette)
        return fail(ErrorKind::Unsupported, "Unknown frame pixel format " + std::to_string(format));
    const QImage picture = toBitmapFormat(source);
    if (isEmptyBitmap(picture))
        return fail(ErrorKind::Failed, "Cannot add an empty frame picture");
    if (!bitmapSizeAllowed(picture.width(), picture.height()))
        return fail(ErrorKind::TooLarge, "Frame picture size out of range");

    TKFrameRecord rec;
    rec.time = time;
    rec.format = format;
    rec.width = picture.width();
    rec.height = picture.height();
    // Decided from the existing records alone, before the comparison below. The comparison is
    // still needed for a key record, to find unchanged pictures and to note where the picture
    // differs.
    const bool key = needsKeyFrame(picture);

    RectsArray changed;
    if (!m_records.empty()) {
        if (Status s = cacheLastPicture(); !s)
            return s;
        findChangedRects(m_cachedPicture, picture, changed);
        if (changed.empty())
            return {}; // the previous record simply shows longer
    }

    // Payload fields stay 0, because a key block holds the whole picture and these rectangles just
    // mark the changes.
    if (key) {
        rec.rects.reserve(changed.size());
        for (const PixelRect& c : changed)
            rec.rects.push_back({c.left, c.top, c.right, c.bottom, 0, 0, false});
        if (Status s = writeKeyBlock(rec, picture); !s)
            return s;
    } else if (Status s = writeDeltaBlock(rec, picture, changed); !s) {
        return s;
    }
    // Reached after the block has been written, so an error above leaves the records, the lookup
    // table and the meaning of the last index unchanged.
    m_records.push_back(std::move(rec));
    m_frameTable.clear();
    // QImage shares its pixels between copies and separates them on the first write, so keeping
    // the picture here costs no copy of the pixels.
    m_cachedPicture = picture;
    m_cachedIndex = count() - 1;
    return {};
}

// Takes over a compressed picture without inflating it. Its pixels are not compared with the
// previous record, so the new key record carries no change rectangles, and it is added even when
// both pictures are equal. The cache keeps its older index, which stays valid because records are
// appended.
Status TKFMFile::addFrameFromFile(const std::filesystem::path& file, int time) {
    int w = 0, h = 0;
    std::vector<uint8_t> block;
    if (Status read = readCompressedBitmapBlock(file, w, h, block); !read)
        return fail(read);
    const int64_t content = bitmapByteSize(w, h);
    // The 4 extra bytes are for R, which goes in front of the file's block. Both sums must fit the
    // int32 fields of the record and the block header.
    if (int64_t(block.size()) + 4 > INT32_MAX || content > INT32_MAX)
        return fail(ErrorKind::TooLarge,
                    "Compressed picture \"" + file.string() + "\" is too large");
    // R, then the file's N and zlib stream unchanged: exactly a raw key block.
    std::vector<uint8_t> bytes;
    putLE<int32_t>(bytes, int32_t(content));
    bytes.insert(bytes.end(), block.begin(), block.end());
    int64_t offset = 0;
    if (Status s = appendBytes(bytes.data(), bytes.size(), offset); !s)
        return s;
    TKFrameRecord rec;
    rec.kind = TKFrameRecord::kKey;
    rec.format = TKFrameRecord::kFormatRaw;
    rec.time = time;
    rec.offset = offset;
    rec.size = int32_t(bytes.size());
    rec.width = w;
    rec.height = h;
    m_records.push_back(std::move(rec));
    m_frameTable.clear();
    return {};
}

int TKFMFile::addEmptyFrame() {
    TKFrameRecord rec;
    // On a store without records getLength() is the extra frames plus 1. Otherwise the new record
    // starts on the last frame of the timeline: with the last start at 100 and 30 extra frames it
    // gets time 130, and the extra frames then follow it.
    rec.time = getLength();
    m_records.push_back(std::move(rec));
    m_frameTable.clear();
    return count() - 1;
}

// --- decoding ---

void TKFMFile::clearCache() {
    m_cachedIndex = -1;
    m_cachedPicture = QImage();
}

void TKFMFile::releaseMemory() {
    clearCache();
    // A new deflater has no earlier picture to copy compressed parts from, so the next key picture
    // is compressed in full. The blocks already in the data file are not affected.
    m_keyBands = std::make_unique<KeyBlockDeflater>();
    m_deflater = std::make_unique<FrameBlockDeflater>();
    m_blockBuffer = {};
    m_contentBuffer = {};
}

Status TKFMFile::getFrame(QImage& picture, int index) {
    // Dropping the caller's old picture first lets the decode paint into
    // memory nobody else shares.
    picture = QImage();
    // An index out of range is not an error: the caller gets a null picture and success, the same
    // as for an empty record.
    if (index < 0 || index >= count())
        return {};
    QImage result;
    if (Status s = decodeFrame(result, index); !s)
        return s;
    // Cache and caller share one set of pixels. The next decode may take the cached picture over
    // and paint into it; if the caller still holds its copy by then, QImage separates the two and
    // that copy keeps its contents.
    m_cachedPicture = result;
    m_cachedIndex = index;
    picture = std::move(result);
    return {};
}

Status TKFMFile::decodeKey(const TKFrameRecord& rec, QImage& picture) {
    int64_t r = 0;
    const uint8_t* stream = nullptr;
    size_t z = 0;
    // The record's size decides the allocations below, so it is checked first.
    if (!bitmapSizeAllowed(rec.width, rec.height))
        return fail(ErrorKind::TooLarge, "Frame picture size out of range");
    if (rec.format == TKFrameRecord::kFormatRaw) {
        if (Status s = loadBlock(rec, r, stream, z); !s)
            return s;
        const int64_t bytes = bitmapByteSize(rec.width, rec.height);
        // Compares R with what the picture needs. More content than that is accepted, and just the
        // picture's bytes are requested from the stream.
        if (r < bytes)
            return fail(ErrorKind::Truncated, "Key frame block holds fewer bytes than its picture");
        QImage img(rec.width, rec.height, kBitmapFormat);
        if (img.isNull())
            return fail(ErrorKind::TooLarge, "Out of memory for a frame picture");
        // Rows of 32-bit pixels have no padding in a QImage, so the content can be inflated
        // straight into its memory without a second buffer.
        if (!zlibInflateExact(stream, z, img.bits(), size_t(bytes)))
            return fail(ErrorKind::Malformed, "Frame block is not valid zlib data");
        picture = std::move(img);
        return {};
    }
    if (rec.format != TKFrameRecord::kFormatPalette)
        return fail(ErrorKind::Unsupported,
                    "Unknown frame pixel format " + std::to_string(rec.format));
    if (Status s = readBlock(rec, m_contentBuffer); !s)
        return s;
    QImage img;
    if (Status read = readPaletteBmp(m_contentBuffer.data(), m_contentBuffer.size(), img); !read)
        return fail(read.kind(), "Key frame picture: " + read.message());
    // Painting and copying go by the record's size. A BMP of another size would let later row
    // copies run outside the image.
    if (img.width() != rec.width || img.height() != rec.height)
        return fail(ErrorKind::Malformed, "Key frame picture has another size than its record");
    picture = std::move(img);
    return {};
}

// Paints one record's rectangles over `picture`, which must already show the record before it and
// have the same size. The `hidden` marks must come from the current walk in decodeFrame, which has
// also checked that the rectangles lie inside the picture.
Status TKFMFile::paintChanged(const TKFrameRecord& rec, QImage& picture) {
    int64_t needed = 0;
    bool visible = false;
    for (const TKFrameRect& r : rec.rects) {
        if (r.hidden)
            continue;
        visible = true;
        if (r.payloadOffset < 0 || r.payloadSize < 0)
            return fail(ErrorKind::Malformed, "Changed rectangle payload is corrupt");
        // Raw rows are copied by the rectangle's size, not by payloadSize, so a shorter payload
        // would be read past its end. Palette payloads are checked by the BMP reader instead.
        if (rec.format == TKFrameRecord::kFormatRaw &&
            int64_t(r.payloadSize) < int64_t(r.width()) * r.height() * 4)
            return fail(ErrorKind::Truncated, "Changed rectangle payload is too short");
        // The stream can be inflated only from its start, so the furthest end of a visible payload
        // decides the amount. With payloads at 0 to 400 (visible) and 400 to 1000 (hidden), 400
        // bytes are enough.
        needed = std::max(needed, int64_t(r.payloadOffset) + r.payloadSize);
    }
    // When later records cover everything, the block is not even read from the file.
    if (!visible)
        return {};

    int64_t r = 0;
    const uint8_t* stream = nullptr;
    size_t z = 0;
    if (Status s = loadBlock(rec, r, stream, z); !s)
        return s;
    // After this test each visible payload lies inside the inflated bytes, so the copies below
    // need no checks of their own.
    if (needed > r)
        return fail(ErrorKind::Malformed, "Changed rectangle payload lies outside its block");
    if (r > contentCap(rec))
        return fail(ErrorKind::Malformed, "Frame block content is larger than its record allows");
    // Only the payloads still visible are needed; later bytes stay packed.
    m_contentBuffer.resize(size_t(needed));
    if (!zlibInflateExact(stream, z, m_contentBuffer.data(), size_t(needed)))
        return fail(ErrorKind::Malformed, "Frame block is not valid zlib data");

    for (const TKFrameRect& rect : rec.rects) {
        if (rect.hidden)
            continue;
        const uint8_t* payload = m_contentBuffer.data() + rect.payloadOffset;
        const size_t rowBytes = size_t(rect.width()) * 4;
        if (rec.format == TKFrameRecord::kFormatRaw) {
            for (int y = 0; y < rect.height(); ++y)
                std::memcpy(picture.scanLine(rect.top + y) + size_t(rect.left) * 4,
                            payload + size_t(y) * rowBytes, rowBytes);
            continue;
        }
        QImage part;
        if (Status read = readPaletteBmp(payload, size_t(rect.payloadSize), part); !read)
            return fail(read.kind(), "Changed rectangle picture: " + read.message());
        // The rows below are copied with the rectangle's width and height, so a smaller image
        // would be read past its end.
        if (part.width() != rect.width() || part.height() != rect.height())
            return fail(ErrorKind::Malformed,
                        "Changed rectangle picture has another size than its rectangle");
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(picture.scanLine(rect.top + y) + size_t(rect.left) * 4,
                        part.constScanLine(y), rowBytes);
    }
    return {};
}

// Rebuilds a record's picture from the nearest base at or before it. With record 4 cached and 7
// wanted, the walk collects 7, 6 and 5, takes the picture of 4 and paints 5, 6 and 7 in turn.
// Playing forward therefore paints one record per step, while a jump backwards starts from a key
// record.
Status TKFMFile::decodeFrame(QImage& picture, int index) {
    if (index == m_cachedIndex) {
        picture = m_cachedPicture;
        return {};
    }
    const TKFrameRecord& target = m_records[size_t(index)];
    if (target.isEmpty()) {
        picture = QImage();
        return {};
    }

    // Walk back to the nearest key record or the cached picture, collecting
    // the changed-rectangle records to paint and marking the rectangles that
    // a later record paints over completely.
    std::vector<int> chain;
    QRegion covered;
    QImage base;
    for (int j = index;; --j) {
        TKFrameRecord& rec = m_records[size_t(j)];
        if (j == m_cachedIndex) {
            // Painting goes into the cached memory itself instead of a copy.
            base = std::move(m_cachedPicture);
            // The moved picture no longer belongs to its index, so the cache is emptied at once.
            // If a later step fails, the next call starts from a key record rather than from a
            // half-painted picture. getFrame fills the cache again on success.
            clearCache();
            break;
        }
        if (rec.isEmpty())
            return fail(ErrorKind::Malformed, "Changed-rectangle frame follows an empty frame");
        if (rec.width != target.width || rec.height != target.height)
            return fail(ErrorKind::Malformed,
                        "Changed-rectangle frame follows a frame of another size");
        // A wanted key record ends the walk in its first round with an empty chain, and its
        // decoded picture is the result.
        if (rec.kind == TKFrameRecord::kKey) {
            if (Status s = decodeKey(rec, base); !s)
                return s;
            break;
        }
        if (rec.kind != TKFrameRecord::kChanged)
            return fail(ErrorKind::Unsupported, "Unknown frame record kind");
        // Collected apart from `covered`, so that a rectangle is tested against later records and
        // not against others of its own record.
        QRegion added;
        for (TKFrameRect& r : rec.rects) {
            if (!rectInside(r, rec.width, rec.height))
                return fail(ErrorKind::Malformed, "Changed rectangle outside the frame picture");
            const QRect area(r.left, r.top, r.width(), r.height());
            // Set anew on every walk, since what is covered depends on the wanted index. For the
            // wanted record itself nothing is covered yet, so its rectangles are all painted. A
            // partly covered rectangle stays visible and is painted whole.
            r.hidden = !covered.isEmpty() && QRegion(area).subtracted(covered).isEmpty();
            added += area;
        }
        // The covered region only saves reads; past a few hundred pieces it
        // costs more than it saves and stops growing.
        if (covered.rectCount() < kMaxCoveredPieces)
            covered += added;
        chain.push_back(j);
        if (j == 0)
            return fail(ErrorKind::Malformed, "Changed-rectangle frame without a frame before it");
    }
    // Catches a cached base of another size, including the null picture of an empty record.
    // Without it scanLine would be called for rows that do not exist.
    if (base.width() != target.width || base.height() != target.height)
        return fail(ErrorKind::Malformed,
                    "Changed-rectangle frame follows a frame of another size");

    // The chain was collected from newest to oldest, so it is walked in reverse to let later
    // changes end up on top.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (Status s = paintChanged(m_records[size_t(*it)], base); !s)
            return s;
    picture = std::move(base);
    return {};
}

// --- timeline ---

int TKFMFile::getLength() const {
    int64_t length;
    if (m_records.empty())
        length = int64_t(m_extraFrames) + 1;
    else
        length = std::max(frameOf(m_records.back().time), 1) + int64_t(m_extraFrames);
    // The sum is taken in 64 bits and clamped, as both parts may be large. A last start at 100
    // with 30 extra frames gives a length of 130; a last start before frame 1 counts as 1.
    return int(std::clamp<int64_t>(length, INT_MIN, INT_MAX));
}

void TKFMFile::setExtraFrames(int32_t frames) {
    m_extraFrames = int32_t(std::min<int64_t>(frames, kMaxFrameNumber));
}

void TKFMFile::setLength(int frames) {
    if (frames == getLength())
        return;
    // Lengths computed from a file's values may lie at either end of the
    // int range: the differences are taken wide and kept inside what the
    // index reader accepts, so that a saved scene always opens again.
    const auto narrow = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, kMaxFrameNumber));
    };
    if (m_records.empty()) {
        m_extraFrames = narrow(int64_t(frames) - 1);
        return;
    }
    const int t = frameOf(m_records.back().time);
    // A length that does not reach past the last record's start gives one
    // second after it.
    m_extraFrames = t < frames ? narrow(int64_t(frames) - t) : 30;
}

double TKFMFile::getFrameTime(int index) const {
    if (index < 0 || index >= count())
        return 1.0;
    return m_records[size_t(index)].time;
}

int TKFMFile::getFrameStart(int index) const {
    return frameOf(getFrameTime(index));
}

void TKFMFile::setFrameTime(int index, double time) {
    if (index >= 0 && index < count())
        m_records[size_t(index)].time = time;
}

// With starts 1 and 31, record 0 covers frames 1 to 30 and the last record runs to the end of the
// timeline. An index out of range is moved to the nearest record. A single record covers
// everything from frame 1, whatever its own start.
void TKFMFile::getFrameRange(int index, int& first, int& last) const {
    first = 1;
    last = 1;
    if (count() > 1) {
        index = std::clamp(index, 0, count() - 1);
        first = getFrameStart(index);
        last = index < count() - 1 ? getFrameStart(index + 1) - 1 : getLength();
        return;
    }
    last = getLength();
}

// Finds the first record that starts after `frame` and answers the one before it. With starts 1,
// 10 and 25, frame 9 gives 0, frame 10 gives 1 and frame 40 gives 2. Frames before the first start
// also give 0, and a store without records gives -1. It relies on starts in ascending order.
int TKFMFile::findFrameAt(int frame) const {
    const int n = getFrameCount();
    for (int i = 1; i < n; ++i)
        if (getFrameStart(i) > frame)
            return i - 1;
    return n - 1;
}

int TKFMFile::frameIndexAt(int frame, bool rebuild) {
    // Drops the table and answers by searching the records as they are now. The next call without
    // `rebuild` fills the table again.
    if (rebuild) {
        m_frameTable.clear();
        return findFrameAt(frame);
    }
    const int length = getLength();
    // Bounds the table's memory to twice the longest timeline an index may hold. Outside these
    // lengths the slower search answers.
    if (length < 1 || length > 2 * kMaxFrameNumber)
        return findFrameAt(frame);
    // Changing the length rebuilds the table; adding or loading records clears it, which has the
    // same effect. Between such changes a lookup costs one array access.
    if (int(m_frameTable.size()) != length) {
        m_frameTable.assign(size_t(length), 0);
        // Frames are numbered from 1 and the table from 0. Both ends are clamped, so starts before
        // frame 1 or past the length write nothing outside it, and a range that turns out empty
        // writes nothing.
        auto fill = [&](int from, int to, int value) {
            from = std::max(from, 1);
            to = std::min(to, length);
            for (int f = from; f <= to; ++f)
                m_frameTable[size_t(f - 1)] = value;
        };
        const int last = count() - 1;
        for (int i = 0; i < last; ++i)
            fill(getFrameStart(i), getFrameStart(i + 1) - 1, i);
        if (last >= 0)
            fill(getFrameStart(last), length, last);
    }
    frame = std::clamp(frame, 1, int(m_frameTable.size()));
    return m_frameTable[size_t(frame - 1)];
}

void TKFMFile::getFrameSizeAt(int frame, int& width, int& height) const {
    width = 0;
    height = 0;
    if (m_records.empty())
        return;
    // The same truncated frame starts as every other lookup.
    const TKFrameRecord& rec = m_records[size_t(findFrameAt(frame))];
    width = rec.width;
    height = rec.height;
}

void TKFMFile::getFirstFrameSize(int& width, int& height) const {
    width = 0;
    height = 0;
    // An empty movie answers 0 x 0 even when its first record has a size.
    if (m_isEmptyMovie || m_records.empty())
        return;
    width = m_records.front().width;
    height = m_records.front().height;
}

bool TKFMFile::isLastFrameBlank() const {
    return m_records.empty() || m_records.back().width == 0;
}

// --- index ---

Status TKFMFile::parseIndex(TKStream& s, std::vector<TKFrameRecord>& records, uint8_t& pixelFormat,
                            int32_t& extraFrames) {
    // Fills just the output arguments and leaves the store alone, so readIndex and loadFromFile
    // can drop a bad index without having changed anything.
    auto truncated = [&] { return fail(ErrorKind::Truncated, "Frame index is truncated"); };
    const int32_t format = s.readInteger();
    if (s.failed())
        return truncated();
    if (format != 1 && format != 2)
        return fail(ErrorKind::Unsupported, "Unknown frame index format " + std::to_string(format));
    // Older streams have no such byte, and the caller's value then stays in place.
    if (s.getVersion() >= 100)
        pixelFormat = s.readByte();
    extraFrames = std::max(s.readInteger(), 0);
    const int32_t count = std::max(s.readInteger(), 0);
    if (s.failed())
        return truncated();
    if (extraFrames > kMaxFrameNumber)
        return fail(ErrorKind::Malformed, "Frame index holds an impossible length");
    const bool wideOffset = format == 2;
    // A record without rectangles takes 34 bytes with a 64-bit offset and 30 with a 32-bit one.
    // With 100 bytes left at most 2 wide records fit, so a count of 3 fails here before reserve
    // allocates for it.
    if (count > s.remaining() / frameRecordHeadBytes(wideOffset))
        return truncated();

    records.clear();
    records.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TKFrameRecord rec;
        if (!readFrameRecord(s, rec, wideOffset))
            return truncated();
        if (rec.kind != TKFrameRecord::kKey && rec.kind != TKFrameRecord::kChanged)
            return fail(ErrorKind::Malformed, "Frame index holds an unknown record kind");
        // NaN and infinity are caught first; the limit then keeps the start frames far from the
        // int range, where frameOf would clamp different times to the same frame.
        if (!std::isfinite(rec.time) || std::fabs(rec.time) > double(kMaxFrameNumber))
            return fail(ErrorKind::Malformed, "Frame index holds an impossible time");
        if (rec.offset < 0 || rec.size < 0)
            return fail(ErrorKind::Malformed, "Frame index holds a negative block position");
        if (rec.format != TKFrameRecord::kFormatRaw && rec.format != TKFrameRecord::kFormatPalette)
            return fail(ErrorKind::Malformed, "Frame index holds an unknown pixel format");
        if (rec.width < 0 || rec.height < 0 || rec.width > kMaxBitmapSide ||
            rec.height > kMaxBitmapSide)
            return fail(ErrorKind::TooLarge, "Frame index holds a picture size out of range");
        for (const TKFrameRect& r : rec.rects) {
            // decodeFrame repeats this check, but here a bad rectangle fails the whole index
            // before its records join the store.
            if (!rectInside(r, rec.width, rec.height))
                return fail(ErrorKind::Malformed,
                            "Frame index holds a rectangle outside its picture");
            if (r.payloadOffset < 0 || r.payloadSize < 0)
                return fail(ErrorKind::Malformed, "Frame index holds a negative payload position");
        }
        records.push_back(std::move(rec));
    }

    // Times must grow frame by frame. Out-of-order start frames are sorted
    // back into place (records keep their order, only the times move; equal
    // frames keep their order), then each start that does not lie after the
    // one before moves to the next free frame.
    std::vector<double> times;
    times.reserve(records.size());
    for (const TKFrameRecord& rec : records)
        times.push_back(rec.time);
    // Comparing frames rather than times leaves 5.5 before 5.2 when they come in that order, since
    // both start on frame 5. The loop below then turns 5.2 into 6.2.
    std::stable_sort(times.begin(), times.end(),
                     [](double a, double b) { return frameOf(a) < frameOf(b); });
    for (size_t i = 0; i < records.size(); ++i) {
        double t = times[i];
        if (i > 0) {
            // Reads the time already corrected in the previous round, so a shift carries on: three
            // starts on frame 5 become 5, 6 and 7.
            const int previous = frameOf(records[i - 1].time);
            if (frameOf(t) <= previous)
                t += double(previous - frameOf(t) + 1);
            // Truncation toward zero: a negative fraction needs one step more.
            while (frameOf(t) <= previous)
                t += 1.0;
        }
        // The shifts above can push a time past the limit that it met when it was read, so it is
        // tested again.
        if (t > double(kMaxFrameNumber))
            return fail(ErrorKind::Malformed, "Frame index holds an impossible time");
        records[i].time = t;
    }
    return {};
}

Status TKFMFile::readIndex(TKStream& stream) {
    // Parsed into local values first and taken over after success. The records are added after
    // those already present, while the pixel format and the extra frames are replaced.
    std::vector<TKFrameRecord> records;
    uint8_t pixelFormat = m_pixelFormat;
    int32_t extraFrames = 0;
    if (Status s = parseIndex(stream, records, pixelFormat, extraFrames); !s)
        return s;
    m_pixelFormat = pixelFormat;
    m_extraFrames = extraFrames;
    for (TKFrameRecord& rec : records)
        m_records.push_back(std::move(rec));
    m_frameTable.clear();
    return {};
}

void TKFMFile::writeIndex(TKStream& s) const {
    // Format 2 stands for 64-bit block offsets, which is how writeFrameRecord stores them.
    // parseIndex chooses the offset's width by this number, so the two must change together.
    s.writeInteger(2);
    s.writeByte(m_pixelFormat);
    s.writeInteger(m_extraFrames);
    s.writeInteger(count());
    for (const TKFrameRecord& rec : m_records)
        writeFrameRecord(s, rec);
}

Status TKFMFile::saveIndex() {
    // A failed compaction leaves the blocks where the index says they are:
    // the index is written all the same, only the dead blocks stay.
    (void)compact();
    // The blocks reach the disk before an index that points at them.
    if (m_fd >= 0 && m_dataFileWritable && ::fdatasync(m_fd) != 0) {
        // closeDataFile may change errno, so the text is taken before it.
        const std::string why = std::strerror(errno);
        closeDataFile();
        return fail(ErrorKind::Io, "Cannot write frame data \"" + dataFilePath() + "\": " + why);
    }
    TKStream stream;
    writeIndex(stream);
    const Status saved = stream.saveToFile(indexFilePath(), 0);
    // Closed whether or not the index was saved. The next read or append opens the data file again
    // and measures its size anew.
    closeDataFile();
    if (!saved)
        return fail(saved);
    return {};
}

// Takes over a recording made of an index and a data file. The index is parsed first, then the
// data file is moved into place, then the records are added and the old index is removed. Each
// step that can fail comes before the store's records change.
Status TKFMFile::loadFromFile(const std::string& base) {
    const std::string indexPath = base + ".sc60h";
    const std::string sourcePath = base + ".sc60";
    TKStream stream;
    if (Status loaded = stream.loadFromFile(indexPath); !loaded)
        return fail(loaded);
    std::vector<TKFrameRecord> records;
    uint8_t pixelFormat = m_pixelFormat;
    int32_t extraFrames = 0;
    if (Status s = parseIndex(stream, records, pixelFormat, extraFrames); !s)
        return s;

    // The file at the target path may be replaced below. An open descriptor would keep pointing at
    // the old file, with its old size.
    closeDataFile();
    const std::string targetPath = dataFilePath();
    std::error_code ec;
    const bool hasBlocks = std::any_of(records.begin(), records.end(),
                                       [](const TKFrameRecord& r) { return r.size > 0; });
    if (std::filesystem::exists(sourcePath, ec)) {
        // When both names lead to the same file, the data is already in place and must not be
        // moved.
        if (!std::filesystem::equivalent(sourcePath, targetPath, ec)) {
            const bool ownBlocks = std::any_of(m_records.begin(), m_records.end(),
                                               [](const TKFrameRecord& r) { return r.size > 0; });
            // rename replaces an existing target. Blocks that the store's own records point at
            // would be lost, so this fails before anything is moved.
            if (ownBlocks && std::filesystem::exists(targetPath, ec))
                return fail(ErrorKind::Failed,
                            "Frame store \"" + targetPath + "\" already holds recorded frames");
            // The data moves first: until it has, the recording keeps its index.
            std::filesystem::rename(sourcePath, targetPath, ec);
            if (ec)
                return fail(ErrorKind::Io, "Cannot move recording \"" + sourcePath + "\" to \"" +
                                               targetPath + "\": " + ec.message());
        }
    } else if (hasBlocks) {
        return fail(ErrorKind::Missing, "Recording data \"" + sourcePath + "\" is missing");
    }

    m_pixelFormat = pixelFormat;
    m_extraFrames = extraFrames;
    for (TKFrameRecord& rec : records)
        m_records.push_back(std::move(rec));
    m_frameTable.clear();
    clearCache();
    // Removed last, since its records are now in the store and the data file has left its old
    // place. A failure to remove it is not reported, because the recording is already loaded.
    std::filesystem::remove(indexPath, ec);
    return {};
}

} // namespace sc
