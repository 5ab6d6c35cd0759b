// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/video_data.h"

#include "common/changed_rects.h"
#include "common/typed_stream.h"
#include "common/zlib_block.h"
#include "platform/atomic_file.h"

#include <QRegion>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sc::reelcast {

namespace {

// The key rule measures changes against a 1024 x 768 screen whatever the
// movie's size.
constexpr double kKeyRuleArea = 786432.0;
// Compared with a rounded whole percentage, so a key picture is due from 20 upwards.
constexpr double kKeyRulePercent = 19.0;
// Keeps a whole picture within the 32-bit sizes of the index: 16384 * 16384 * 4 bytes is
// 1073741824, below INT32_MAX.
constexpr int kMaxSide = 16384;
// Two little-endian 32-bit numbers stand before each compressed block: the inflated size, then the
// compressed size.
constexpr int32_t kBlockHeader = 8;
// Index header: "SC60H", then 7, 1 and 0 (body not compressed).
constexpr char kIndexMagic[] = "SC60H";
constexpr uint8_t kIndexMajor = 7, kIndexMinor = 1;
// Bytes of a record and of a rectangle in the index.
constexpr int64_t kRecordBytes = 1 + 8 + 4 + 4 + 1 + 4 + 4 + 4;
constexpr int64_t kRectBytes = 6 * 4;
// Past this many pieces the covered region stops growing; rectangles are then
// painted even when a later picture covers them.
constexpr int kMaxCoveredPieces = 512;

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Large
// values are held at half the int range, because converting a double that does not fit an int is
// undefined.
int roundHalfEven(double v) {
    const double r = std::nearbyint(v);
    return r > INT_MAX / 2 ? INT_MAX / 2 : r < INT_MIN / 2 ? INT_MIN / 2 : int(r);
}

void putLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t getLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Everything that compares or copies rows here counts on four bytes a pixel, which this format
// guarantees. A picture already in it is passed on without converting.
QImage opaque(const QImage& picture) {
    return picture.format() == QImage::Format_RGB32 ? picture
                                                    : picture.convertToFormat(QImage::Format_RGB32);
}

// The content size a record's block must inflate to; -1 when the record's
// own fields are impossible.
int64_t contentSize(const FrameRecord& rec) {
    if (rec.width <= 0 || rec.height <= 0 || rec.width > kMaxSide || rec.height > kMaxSide)
        return -1;
    // A key block holds the whole picture. The rectangles of a key record are not looked at here,
    // as they carry no offset or size of their own.
    if (rec.kind == FrameRecord::kKey)
        return int64_t(rec.width) * rec.height * 4;
    int64_t sum = 0;
    for (const FrameRect& r : rec.rects) {
        // buildFrame() copies rows straight into the picture by these numbers, so a rectangle must
        // be non-empty and lie wholly inside it.
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            r.right > rec.width || r.bottom > rec.height)
            return -1;
        const int64_t bytes = int64_t(r.width()) * r.height() * 4;
        // Rectangles lie in the block without gaps, in list order. One of 10 x 20 has offset 0 and
        // size 800, a following one of 5 x 4 has offset 800 and size 80, and the block inflates to
        // 880 bytes.
        if (r.size != bytes || r.offset != sum)
            return -1;
        sum += bytes;
    }
    return sum;
}

} // namespace

TVideoData::TVideoData(std::filesystem::path base) : m_base(std::move(base)) {}

TVideoData::~TVideoData() {
    closeDataFile();
}

std::filesystem::path TVideoData::dataFile() const {
    return m_base.string() + ".sc60";
}

std::filesystem::path TVideoData::indexFile() const {
    return m_base.string() + ".sc60h";
}

bool TVideoData::fail(const std::string& text) {
    m_error = text;
    return false;
}

// ---- Data file --------------------------------------------------------------

bool TVideoData::openDataFile(bool forWriting) {
    // A descriptor open for writing serves reads as well; only the step from reading to writing
    // needs a new one.
    if (m_fd >= 0 && (m_writable || !forWriting))
        return true;
    const std::string name = dataFile().string();
    int fd = -1;
    if (m_fd >= 0) {
        // Open for reading, now wanted for writing too: reopened as it is.
        fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    } else {
        fd = forWriting
                 ? ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)
                 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return fail("Cannot open " + name + ": " + std::strerror(errno));
    // The old descriptor is given up only now, so a failed open leaves it in use.
    closeDataFile();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail("Cannot read " + name + ": " + std::strerror(errno));
    }
    m_fd = fd;
    m_writable = forWriting;
    // The end of the file is where appendBlock() puts its next block and the limit readBlock()
    // checks against.
    m_dataEnd = st.st_size;
    return true;
}

void TVideoData::closeDataFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_writable = false;
}

bool TVideoData::appendBlock(FrameRecord& rec, const uint8_t* content, size_t size) {
    if (!openDataFile(true))
        return false;
    std::vector<uint8_t> z = zlibCompress(content, size);
    // Offsets and sizes are 32-bit in the index, so the block with its header must end at or below
    // INT32_MAX. The sum is arranged as a subtraction on the right to stay clear of overflow.
    if (z.size() > size_t(INT32_MAX - kBlockHeader) || size > size_t(INT32_MAX) ||
        m_dataEnd > INT32_MAX - int64_t(z.size()) - kBlockHeader)
        return fail("The recording is too large for its store.");
    uint8_t header[kBlockHeader];
    putLE32(header, uint32_t(size));
    putLE32(header + 4, uint32_t(z.size()));
    if (::pwrite(m_fd, header, kBlockHeader, m_dataEnd) != kBlockHeader ||
        ::pwrite(m_fd, z.data(), z.size(), m_dataEnd + kBlockHeader) != ssize_t(z.size()))
        return fail("Cannot write " + dataFile().string() + ": " + std::strerror(errno));
    // The record is filled in and the end moved only after both writes succeeded; a half-written
    // block is overwritten by the next one. With the end at 500 and 100 compressed bytes, the
    // record gets offset 500 and size 108, and the end becomes 608.
    rec.offset = int32_t(m_dataEnd);
    rec.size = int32_t(z.size()) + kBlockHeader;
    m_dataEnd += rec.size;
    return true;
}

bool TVideoData::readBlock(const FrameRecord& rec, std::vector<uint8_t>& content) {
    const int64_t expected = contentSize(rec);
    if (expected < 0 || rec.size < kBlockHeader || rec.offset < 0)
        return fail("A frame record is damaged.");
    if (!openDataFile(false))
        return false;
    // The file may have grown since its size was last taken, so it is measured again before the
    // record is refused.
    if (int64_t(rec.offset) + rec.size > m_dataEnd) {
        struct stat st {};
        if (::fstat(m_fd, &st) == 0)
            m_dataEnd = st.st_size;
        if (int64_t(rec.offset) + rec.size > m_dataEnd)
            return fail("A frame block lies beyond the end of the data file.");
    }
    std::vector<uint8_t> block(size_t(rec.size));
    if (::pread(m_fd, block.data(), block.size(), rec.offset) != ssize_t(block.size()))
        return fail("Cannot read " + dataFile().string());
    const uint32_t raw = getLE32(block.data());
    const uint32_t z = getLE32(block.data() + 4);
    // The sizes are held twice, in the record and before the block, and must agree. The buffer
    // below is sized from the checked record, not from the file's header.
    if (raw != uint64_t(expected) || int64_t(z) != rec.size - kBlockHeader)
        return fail("A frame block does not match its record.");
    content.resize(size_t(expected));
    if (!zlibInflateExact(block.data() + kBlockHeader, z, content.data(), content.size()))
        return fail("A frame block is damaged.");
    return true;
}

// ---- Appending --------------------------------------------------------------

int64_t TVideoData::changedAreaSinceKey(int index) const {
    int64_t sum = 0;
    for (int i = index; i >= 0 && m_records[size_t(i)].kind != FrameRecord::kKey; --i)
        for (const FrameRect& r : m_records[size_t(i)].rects)
            sum += int64_t(r.width()) * r.height();
    return sum;
}

bool TVideoData::keyNeeded(int base, const QImage& bitmap) const {
    if (m_records.empty())
        return true;
    // The empty store has returned above, so base is a valid index here even when addFrame()
    // worked it out as -1.
    const FrameRecord& rec = m_records[size_t(base)];
    if (rec.size == 0 || rec.width != bitmap.width() || rec.height != bitmap.height())
        return true;
    // Counts the changes up to the base, not those of the new picture. 150000 pixels are 19.07
    // percent, rounded to 19, and a delta is still stored; 153355 pixels round to 20 and call for
    // a key.
    return roundHalfEven(double(changedAreaSinceKey(base)) * 100 / kKeyRuleArea) > kKeyRulePercent;
}

// Stores a picture as a key or as the rectangles that differ from the base record; a negative
// baseIndex means the last record. True does not prove that a record was added, as an unchanged
// picture adds none.
bool TVideoData::addFrame(const QImage& source, int baseIndex, double time) {
    if (source.isNull() || source.width() > kMaxSide || source.height() > kMaxSide)
        return fail("The picture cannot be stored.");
    const QImage bitmap = opaque(source);
    const int base = baseIndex < 0 ? int(m_records.size()) - 1 : baseIndex;
    if (base >= int(m_records.size()))
        return fail("No such frame record.");
    FrameRecord rec;
    rec.time = time;
    rec.width = bitmap.width();
    rec.height = bitmap.height();
    // Decided before the comparison, but used only if something changed: an unchanged picture is
    // left out even when a key is due.
    const bool key = keyNeeded(base, bitmap);
    RectsArray changed;
    if (!m_records.empty()) {
        QImage previous;
        // Must come before m_content is filled below, because rebuilding reads its blocks into the
        // same buffer.
        if (!buildFrame(previous, base))
            return false;
        findChangedRects(previous, bitmap, changed);
        if (changed.empty())
            return true; // nothing changed: not stored
    }
    if (key) {
        rec.kind = FrameRecord::kKey;
        // Offset and size stay 0, as the block holds the full picture. Rebuilding from a key does
        // not read these rectangles.
        for (const PixelRect& r : changed)
            rec.rects.push_back({r.left, r.top, r.right, r.bottom, 0, 0});
        const size_t bytes = size_t(rec.width) * rec.height * 4;
        m_content.resize(bytes);
        // Copied row by row, because the lines of a QImage may be longer in memory than width * 4,
        // while the block has no padding.
        for (int y = 0; y < rec.height; ++y)
            std::memcpy(m_content.data() + size_t(y) * rec.width * 4, bitmap.constScanLine(y),
                        size_t(rec.width) * 4);
    } else {
        rec.kind = FrameRecord::kDelta;
        m_content.clear();
        for (const PixelRect& r : changed) {
            const int32_t offset = int32_t(m_content.size());
            const size_t rowBytes = size_t(r.width()) * 4;
            for (int y = r.top; y < r.bottom; ++y) {
                const uint8_t* row = bitmap.constScanLine(y) + size_t(r.left) * 4;
                m_content.insert(m_content.end(), row, row + rowBytes);
            }
            // The offset was taken before the rows were added, so the difference is exactly this
            // rectangle's bytes, as contentSize() demands on reading.
            rec.rects.push_back(
                {r.left, r.top, r.right, r.bottom, offset, int32_t(m_content.size()) - offset});
        }
    }
    if (!appendBlock(rec, m_content.data(), m_content.size()))
        return false;
    // Added only once its block is in the data file, so a failed write leaves the record list as
    // it was.
    m_records.push_back(std::move(rec));
    // Remembered so that the next addFrame() on the last record can compare without reading the
    // data file.
    m_lastBuilt = bitmap;
    m_lastIndex = int(m_records.size()) - 1;
    return true;
}

// ---- Rebuilding -------------------------------------------------------------

bool TVideoData::buildFrame(QImage& bitmap, int index) {
    if (index < 0 || index >= int(m_records.size()))
        return fail("No such frame record.");
    if (index == m_lastIndex && !m_lastBuilt.isNull()) {
        bitmap = m_lastBuilt;
        return true;
    }
    const FrameRecord& target = m_records[size_t(index)];
    // A record without a size gives a null picture and counts as success.
    if (target.width <= 0 || target.height <= 0) {
        bitmap = QImage();
        return true;
    }
    // Walk back to the picture to start from: the last built one when it
    // lies on the way, else the nearest key record.
    int start = index;
    while (start >= 0) {
        if (start == m_lastIndex && !m_lastBuilt.isNull() && start != index)
            break;
        if (m_records[size_t(start)].kind == FrameRecord::kKey)
            break;
        --start;
    }
    if (start < 0)
        return fail("A changed picture has no key picture before it.");
    // What later records paint over, from the target back to the start.
    std::vector<QRegion> covered(size_t(index - start + 1));
    QRegion region;
    for (int i = index; i > start; --i) {
        covered[size_t(i - start)] = region;
        if (region.rectCount() < kMaxCoveredPieces)
            for (const FrameRect& r : m_records[size_t(i)].rects)
                region += QRect(r.left, r.top, r.width(), r.height());
    }
    QImage picture;
    if (start == m_lastIndex && !m_lastBuilt.isNull() && start != index) {
        // Painting goes to a copy, so m_lastBuilt still matches m_lastIndex if a later block
        // cannot be read.
        picture = m_lastBuilt.copy();
    } else {
        const FrameRecord& key = m_records[size_t(start)];
        if (!readBlock(key, m_content))
            return false;
        picture = QImage(key.width, key.height, QImage::Format_RGB32);
        for (int y = 0; y < key.height; ++y)
            std::memcpy(picture.scanLine(y), m_content.data() + size_t(y) * key.width * 4,
                        size_t(key.width) * 4);
    }
    // Applied from old to new, since a later rectangle must win where two overlap.
    for (int i = start + 1; i <= index; ++i) {
        const FrameRecord& rec = m_records[size_t(i)];
        // A rectangle was checked against its own record's size, so that size must equal the
        // picture's before any row is copied.
        if (rec.width != picture.width() || rec.height != picture.height() ||
            rec.kind != FrameRecord::kDelta)
            return fail("A changed picture does not fit the one before it.");
        // Rectangles that later pictures paint over wholly are skipped.
        const QRegion& later = covered[size_t(i - start)];
        std::vector<bool> hidden(rec.rects.size());
        bool needed = false;
        for (size_t k = 0; k < rec.rects.size(); ++k) {
            const FrameRect& r = rec.rects[k];
            hidden[k] = (QRegion(r.left, r.top, r.width(), r.height()) - later).isEmpty();
            needed = needed || !hidden[k];
        }
        // When everything in a record is painted over later, its block is neither read nor
        // inflated.
        if (!needed)
            continue;
        if (!readBlock(rec, m_content))
            return false;
        for (size_t k = 0; k < rec.rects.size(); ++k) {
            if (hidden[k])
                continue;
            const FrameRect& r = rec.rects[k];
            const size_t rowBytes = size_t(r.width()) * 4;
            // Each rectangle's rows are packed at its own width in the block, so row y starts at
            // offset + y * rowBytes.
            for (int y = 0; y < r.height(); ++y)
                std::memcpy(picture.scanLine(r.top + y) + size_t(r.left) * 4,
                            m_content.data() + size_t(r.offset) + y * rowBytes, rowBytes);
        }
    }
    m_lastBuilt = picture;
    m_lastIndex = index;
    bitmap = picture;
    return true;
}

bool TVideoData::getFrame(QImage& bitmap, int index) {
    // Unlike buildFrame(), an index out of range is no error here: the caller gets a null picture
    // and true.
    if (index < 0 || index >= int(m_records.size())) {
        bitmap = QImage();
        return true;
    }
    QImage picture;
    if (!buildFrame(picture, index))
        return false;
    // Applied after buildFrame() has remembered the picture, so the remembered one keeps the
    // stored pixels that later deltas are painted on.
    bitmap = finishFrame(picture, m_finish);
    if (bitmap.isNull())
        return fail("The crop leaves no picture.");
    return true;
}

// A record holds from its own time up to, but not including, the next one's. With times 0, 4 and
// 9, t = 4 to 8 gives record 1 and t = 9 or more gives record 2. An empty store gives -1, which
// getFrame() turns into a null picture.
int TVideoData::recordAtTime(int t) const {
    for (size_t i = 0; i + 1 < m_records.size(); ++i)
        if (m_records[i].time <= t && t < m_records[i + 1].time)
            return int(i);
    return int(m_records.size()) - 1;
}

bool TVideoData::getFrameAtTime(QImage& bitmap, int t) {
    return getFrame(bitmap, recordAtTime(t));
}

int32_t TVideoData::timeCount() const {
    if (m_records.empty())
        return m_extraFrames + 1;
    // At least 1 before the extra frames, so a single record at time 0 still counts. A last time
    // of 24 with 2 extra frames gives 26.
    return std::max(1, roundHalfEven(m_records.back().time)) + m_extraFrames;
}

// ---- Index ------------------------------------------------------------------

bool TVideoData::saveIndex() {
    TKStream body;
    body.writeInteger(1);
    body.writeInteger(m_extraFrames);
    body.writeInteger(int32_t(m_records.size()));
    // The order and width of these fields must match loadIndex() and the sums in kRecordBytes and
    // kRectBytes; a change to one needs the others changed too.
    for (const FrameRecord& rec : m_records) {
        body.writeByte(rec.kind);
        body.writeDouble(rec.time);
        body.writeInteger(rec.offset);
        body.writeInteger(rec.size);
        body.writeByte(rec.format);
        body.writeInteger(rec.width);
        body.writeInteger(rec.height);
        body.writeInteger(int32_t(rec.rects.size()));
        for (const FrameRect& r : rec.rects) {
            body.writeInteger(r.left);
            body.writeInteger(r.top);
            body.writeInteger(r.right);
            body.writeInteger(r.bottom);
            body.writeInteger(r.offset);
            body.writeInteger(r.size);
        }
    }
    AtomicFile file(indexFile());
    const uint8_t header[] = {'S', 'C', '6', '0', 'H', kIndexMajor, kIndexMinor, 0};
    file.write(header, sizeof(header));
    file.write(body.bytes());
    const Status committed = file.commit();
    closeDataFile();
    return committed.ok() ||
           fail("Cannot write " + indexFile().string() + ": " + committed.message());
}

// Reads everything into local records and takes them over only at the end, so a damaged index
// leaves the present records in place.
bool TVideoData::loadIndex() {
    std::ifstream in(indexFile(), std::ios::binary);
    if (!in)
        return fail("Cannot open " + indexFile().string());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    const size_t magic = sizeof(kIndexMagic) - 1;
    if (bytes.size() < magic + 3 || std::memcmp(bytes.data(), kIndexMagic, magic) != 0)
        return fail("The frame index is not an SC60H file.");
    // After the five magic bytes come the two version bytes, which are not checked, and then this
    // flag at byte 7; the body starts at byte 8.
    if (bytes[magic + 2] != 0)
        return fail("The frame index is compressed, which this program never writes.");
    TKStream s;
    s.setBytes(std::vector<uint8_t>(bytes.begin() + magic + 3, bytes.end()));
    s.readInteger(); // format version, ignored
    const int32_t extra = s.readInteger();
    const int32_t count = s.readInteger();
    // The count is held against the bytes that are left before memory is reserved for it. A record
    // takes at least 30 bytes, so 300 remaining bytes allow at most 10.
    if (s.failed() || count < 0 || count > s.remaining() / kRecordBytes)
        return fail("The frame index is damaged.");
    std::vector<FrameRecord> records(static_cast<size_t>(count));
    for (FrameRecord& rec : records) {
        rec.kind = s.readByte();
        rec.time = s.readDouble();
        rec.offset = s.readInteger();
        rec.size = s.readInteger();
        rec.format = s.readByte();
        rec.width = s.readInteger();
        rec.height = s.readInteger();
        const int32_t rects = s.readInteger();
        // The same check for rectangles, at 24 bytes each. Times must be finite, because they are
        // later rounded to int.
        if (s.failed() || rects < 0 || rects > s.remaining() / kRectBytes ||
            (rec.kind != FrameRecord::kKey && rec.kind != FrameRecord::kDelta) ||
            !std::isfinite(rec.time))
            return fail("The frame index is damaged.");
        rec.rects.resize(size_t(rects));
        for (FrameRect& r : rec.rects) {
            r.left = s.readInteger();
            r.top = s.readInteger();
            r.right = s.readInteger();
            r.bottom = s.readInteger();
            r.offset = s.readInteger();
            r.size = s.readInteger();
        }
        if (s.failed())
            return fail("The frame index is damaged.");
    }
    // Times that run backwards are exchanged, equal ones moved apart.
    for (size_t i = 1; i < records.size(); ++i) {
        const int previous = roundHalfEven(records[i - 1].time);
        const int current = roundHalfEven(records[i].time);
        if (current < previous)
            std::swap(records[i - 1].time, records[i].time);
        else if (current == previous)
            records[i].time += 1;
    }
    m_extraFrames = extra;
    m_records = std::move(records);
    // The remembered picture belongs to an index in the old list and would pass for a record of
    // the new one.
    m_lastBuilt = QImage();
    m_lastIndex = -1;
    // The next read opens the file again and takes its size anew.
    closeDataFile();
    return true;
}

} // namespace sc::reelcast
