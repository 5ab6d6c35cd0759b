// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_store.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/compressed_bitmap.h"
#include "common/palette_bmp.h"
#include "common/zlib_block.h"

#include <QRegion>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace sc {

namespace {

// Changes accumulated since the last key record are measured against a
// 1024 x 768 screen, whatever the picture's size.
constexpr double kKeyRuleArea = 786432.0;
constexpr double kKeyRulePercent = 20.0;

// Longest timeline accepted from an index: 24 hours at 30 frames per second.
// Keeps the frame table and the time arithmetic of foreign files bounded.
constexpr int64_t kMaxFrameNumber = 30LL * 60 * 60 * 24;

// Upper bound of deflate's expansion (1032:1) with a margin.
constexpr int64_t kMaxInflateRatio = 1040;

// A BMP of a w x h area: headers, a palette and rows padded to 4 bytes, with
// room for the longer info headers other writers use.
constexpr int64_t kBmpOverhead = 2048;

constexpr int64_t kBlockHeaderBytes = 8;

constexpr int kMaxCoveredPieces = 512;

// Frame of a stored time: the time truncated, kept inside int range so that
// odd values set by callers cannot overflow the frame arithmetic.
int frameOf(double time) {
    if (!(time == time)) // NaN
        return 0;
    const double t = std::trunc(time);
    if (t > double(INT_MAX / 2))
        return INT_MAX / 2;
    if (t < double(INT_MIN / 2))
        return INT_MIN / 2;
    return int(t);
}

bool rectInside(const TKFrameRect& r, int32_t w, int32_t h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w &&
           r.bottom <= h;
}

void putLE32(uint8_t* p, int32_t v) {
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(u >> (8 * i));
}

// Largest inflated content a record's block can legitimately hold.
int64_t contentCap(const TKFrameRecord& rec) {
    const int64_t pixels = int64_t(rec.width) * rec.height;
    if (rec.kind == TKFrameRecord::kKey)
        return rec.format == TKFrameRecord::kFormatRaw
                   ? pixels * 4
                   : kBmpOverhead + (rec.width + 4) * int64_t(rec.height);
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

// The level at which a recording deflates its changed-rectangle blocks: about
// a quarter of the default level's time, for a take about an eighth larger.
constexpr int kFastBlockLevel = 1;

// One compressor reused for every block that is compressed in one piece, at
// zlib's default level or a recording's fast one. libdeflate writes the same
// zlib stream format about twice as fast as zlib at that level, which
// matters for the recorder's changed-rectangle blocks, compressed while
// frames keep coming.
struct TKFMFile::Deflater {
    libdeflate_compressor* compressor = nullptr;
    int level = 0;

    ~Deflater() {
        if (compressor)
            libdeflate_free_compressor(compressor);
    }

    // Writes R, Z and the zlib stream of `size` content bytes into `out`;
    // answers the block's size (Z + 8), or -1.
    int64_t compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int wanted) {
        if (compressor && level != wanted) {
            libdeflate_free_compressor(compressor);
            compressor = nullptr;
        }
        if (!compressor) {
            compressor = libdeflate_alloc_compressor(wanted);
            level = wanted;
        }
        if (!compressor || size > size_t(INT32_MAX))
            return -1;
        const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
        if (out.size() < size_t(kBlockHeaderBytes) + bound)
            out.resize(size_t(kBlockHeaderBytes) + bound);
        const size_t z =
            libdeflate_zlib_compress(compressor, data, size, out.data() + kBlockHeaderBytes, bound);
        if (z == 0 || z > size_t(INT32_MAX - kBlockHeaderBytes))
            return -1;
        putLE32(out.data(), int32_t(size));
        putLE32(out.data() + 4, int32_t(z));
        return int64_t(z) + kBlockHeaderBytes;
    }
};

// Raw-pixel key blocks are one zlib stream made of pieces: runs of deflate
// blocks, each run ended by a sync flush (an empty stored block, so it ends on
// a byte), behind a zlib header and closed by an empty final block and the
// Adler-32 of the whole content. The picture is cut into bands of rows; a band
// in which the screen changed only inside a narrow span of columns is cut
// further, row by row, into that span and the rest of the row. Between two
// key records most of a screen stays as it was, and a piece whose pixels did
// not change is copied from the previous key block instead of being deflated
// again. Pieces are deflated with the picture's own bytes before them as
// history, as one deflate run over the whole picture would, so a piece may
// refer back into the 32 KiB before it: a copied piece whose preceding bytes
// changed is first inflated against the new bytes, and copied only when that
// gives its pixels back exactly. Pieces that changed (remade for every key
// picture while a window keeps changing) are deflated without history: most
// of the time of a piece with history went into taking in the bytes before
// it, and a changing window gains little from them.
struct TKFMFile::KeyBands {
    static constexpr int64_t kBandBytes = 128 * 1024;
    // Deflate's longest distance back.
    static constexpr int64_t kHistory = 32768;
    // Columns added on either side of a band's changed span, so that a change
    // just beside the last one still fits into its cut.
    static constexpr int kSpanMargin = 8;
    // A cut costs stream bytes and decoding time for every row; a band that
    // stopped changing is put back together after this many key pictures.
    static constexpr int kJoinAfterUnchangedKeys = 2;
    // A band unchanged for this many key pictures is likely to stay as it is
    // (the desktop around the window being worked in), and its bytes are
    // copied into every key block from then on. It is deflated once more at
    // zlib's best level, which roughly halves screen text; one band a key
    // picture, so that the extra time is spread over the take.
    static constexpr int kBestAfterUnchangedKeys = 3;
    static constexpr int kBestBandsPerKey = 1;
    static constexpr int kFastLevel = 3;
    // A stream without history is reset for every piece, which clears its
    // hash table: a small table keeps that cheap.
    static constexpr int kFreshMemLevel = 4;

    struct Piece {
        int64_t begin = 0, end = 0; // content bytes
        size_t at = 0, size = 0;    // stream bytes in the band's buffer
        uint32_t adler = 1;
        // Deflated without history: its bytes decode whatever lies before.
        bool independent = false;
    };
    struct Band {
        // Columns cut out of each row; left == right: the band is one piece.
        int left = 0, right = 0;
        // Key pictures in a row, up to this one, in which the band kept its
        // pixels.
        int unchangedKeys = 0;
        // Every piece was deflated at the best level.
        bool best = false;
        std::vector<Piece> pieces;
        std::vector<uint8_t> bytes;
    };
    // Changed bytes of one row against the previous key picture: [left, right)
    // relative to the row's start; empty when left >= right.
    struct Span {
        int64_t left = 0, right = 0;
    };

    // A raw deflate stream at one level whose history follows the content,
    // or, without history, one that starts afresh with every piece.
    struct PieceDeflater {
        PieceDeflater(int l, bool h) : level(l), history(h) {}
        ~PieceDeflater() {
            if (ready)
                deflateEnd(&zs);
        }
        PieceDeflater(const PieceDeflater&) = delete;
        PieceDeflater& operator=(const PieceDeflater&) = delete;

        int level;
        bool history;
        bool fresh = true; // nothing deflated since the last reset
        z_stream zs{};
        bool ready = false;
        int64_t historyEnd = -1; // content offset up to which zs holds the history

        // Brings the compressor's history up to content offset `at`.
        bool historyTo(const uint8_t* content, int64_t at) {
            if (!ready) {
                if (deflateInit2(&zs, level, Z_DEFLATED, -15, history ? 8 : kFreshMemLevel,
                                 Z_DEFAULT_STRATEGY) != Z_OK)
                    return false;
                ready = true;
                historyEnd = -1;
            }
            if (!history) {
                // Nothing before the piece: a fresh stream for each one.
                if (!fresh && deflateReset(&zs) != Z_OK)
                    return false;
                fresh = true;
                historyEnd = at;
                return true;
            }
            if (historyEnd == at)
                return true;
            // After a sync flush a raw deflate stream takes more history as a
            // dictionary; a gap longer than the window starts afresh.
            if (historyEnd < 0 || historyEnd > at || at - historyEnd >= kHistory) {
                if (deflateReset(&zs) != Z_OK)
                    return false;
                const int64_t n = std::min(at, kHistory);
                if (n > 0 && deflateSetDictionary(&zs, content + at - n, uInt(n)) != Z_OK)
                    return false;
            } else if (deflateSetDictionary(&zs, content + historyEnd, uInt(at - historyEnd)) !=
                       Z_OK) {
                return false;
            }
            historyEnd = at;
            return true;
        }

        // Deflates content piece p, ending with a sync flush, onto `out`.
        bool deflatePiece(const uint8_t* content, Piece& p, std::vector<uint8_t>& out) {
            if (!historyTo(content, p.begin))
                return false;
            const size_t size = size_t(p.end - p.begin);
            p.at = out.size();
            zs.next_in = const_cast<Bytef*>(content + p.begin);
            zs.avail_in = uInt(size);
            size_t used = out.size();
            out.resize(used + deflateBound(&zs, uLong(size)) + 64);
            for (;;) {
                zs.next_out = out.data() + used;
                zs.avail_out = uInt(out.size() - used);
                const int rc = deflate(&zs, Z_SYNC_FLUSH);
                used = out.size() - zs.avail_out;
                if (rc != Z_OK && rc != Z_BUF_ERROR)
                    return false;
                if (zs.avail_out > 0)
                    break; // the flush is complete
                out.resize(out.size() * 2);
            }
            fresh = false;
            if (zs.avail_in != 0)
                return false;
            out.resize(used);
            p.size = used - p.at;
            p.adler = uint32_t(adler32(1, content + p.begin, uInt(size)));
            p.independent = !history;
            historyEnd = p.end;
            return true;
        }
    };

    // Pieces whose pixels changed since the last key picture are deflated
    // quickly: while a window keeps changing they are made again for every
    // key picture, and those that stop changing are made again at the best
    // level soon after. Other pieces are deflated at the default level.
    PieceDeflater fast{kFastLevel, false};
    PieceDeflater normal{kZlibDefaultLevel, true};
    PieceDeflater best{Z_BEST_COMPRESSION, true};
    z_stream check{};
    bool inflateReady = false;
    int64_t checkEnd = -1; // content offset up to which check's window holds the content
    QImage source;         // the picture the pieces were made from
    int bandRows = 0;
    std::vector<Band> bands;
    std::vector<Span> spans;
    std::vector<uint8_t> scratch;

    ~KeyBands() {
        if (inflateReady)
            inflateEnd(&check);
    }

    void forget() {
        source = QImage();
        bands.clear();
    }

    // The content pieces of a band of rows [y0, y1) cut at columns
    // [left, right) of each row.
    static void cut(int y0, int y1, int left, int right, int64_t rowBytes,
                    std::vector<Piece>& pieces) {
        pieces.clear();
        const int64_t bandEnd = y1 * rowBytes;
        int64_t at = y0 * rowBytes;
        auto add = [&](int64_t end) {
            if (end > at)
                pieces.push_back({at, end, 0, 0, 1, false});
            at = end;
        };
        if (left < right)
            for (int y = y0; y < y1; ++y) {
                add(y * rowBytes + int64_t(left) * 4);
                add(y * rowBytes + int64_t(right) * 4);
            }
        add(bandEnd);
    }

    // True when a byte in [begin, end) differs from the previous key picture.
    bool changed(int64_t begin, int64_t end, int64_t rowBytes) const {
        if (begin >= end)
            return false;
        for (int64_t y = begin / rowBytes; y <= (end - 1) / rowBytes; ++y) {
            const Span& s = spans[size_t(y)];
            if (s.left < s.right && y * rowBytes + s.left < end && y * rowBytes + s.right > begin)
                return true;
        }
        return false;
    }

    // True when the stream bytes of a piece inflate, after the new content's
    // bytes before it, to exactly the piece's pixels and end on a block
    // boundary. One inflate state checks piece after piece: the bytes between
    // two pieces are added to its window as they are.
    bool stillDecodes(const uint8_t* content, const Piece& p, const uint8_t* bytes) {
        if (!inflateReady) {
            if (inflateInit2(&check, -15) != Z_OK)
                return false;
            inflateReady = true;
            checkEnd = -1;
        }
        if (checkEnd < 0 || checkEnd > p.begin || p.begin - checkEnd >= kHistory) {
            if (inflateReset(&check) != Z_OK)
                return false;
            const int64_t n = std::min(p.begin, kHistory);
            if (n > 0 && inflateSetDictionary(&check, content + p.begin - n, uInt(n)) != Z_OK)
                return false;
        } else if (p.begin > checkEnd && inflateSetDictionary(&check, content + checkEnd,
                                                              uInt(p.begin - checkEnd)) != Z_OK) {
            checkEnd = -1;
            return false;
        }
        checkEnd = -1;
        const size_t size = size_t(p.end - p.begin);
        if (scratch.size() < size + 1)
            scratch.resize(size + 1);
        check.next_in = const_cast<Bytef*>(bytes);
        check.avail_in = uInt(p.size);
        check.next_out = scratch.data();
        check.avail_out = uInt(size + 1);
        const int rc = inflate(&check, Z_SYNC_FLUSH);
        // 128: stopped between blocks, none of them final, no bits left over.
        const bool same = (rc == Z_OK || rc == Z_BUF_ERROR) && check.avail_in == 0 &&
                          check.avail_out == 1 && (check.data_type & 0x1FF) == 128 &&
                          std::memcmp(scratch.data(), content + p.begin, size) == 0;
        if (same)
            checkEnd = p.end;
        return same;
    }

    // Writes R, Z and the zlib stream of the picture's pixels into `block`;
    // answers the block's size, or -1.
    int64_t encode(const QImage& picture, std::vector<uint8_t>& block) {
        const int w = picture.width();
        const int h = picture.height();
        const int64_t rowBytes = int64_t(w) * 4;
        const int rows = int(std::max<int64_t>(1, (kBandBytes + rowBytes - 1) / rowBytes));
        const size_t count = size_t((h + rows - 1) / rows);
        const bool reuse = !source.isNull() && source.size() == picture.size() &&
                           bandRows == rows && bands.size() == count;
        const uint8_t* content = picture.constBits();

        spans.assign(size_t(h), Span{0, rowBytes});
        if (reuse)
            for (int y = 0; y < h; ++y) {
                const auto* a = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
                const auto* b = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
                if (std::memcmp(a, b, size_t(rowBytes)) == 0) {
                    spans[size_t(y)] = Span{0, 0};
                    continue;
                }
                int left = 0, right = w;
                while (a[left] == b[left])
                    ++left;
                while (a[right - 1] == b[right - 1])
                    --right;
                spans[size_t(y)] = Span{int64_t(left) * 4, int64_t(right) * 4};
            }

        std::vector<Band> next(count);
        std::vector<Piece> cutPieces;
        fast.historyEnd = -1;
        normal.historyEnd = -1;
        best.historyEnd = -1;
        checkEnd = -1;
        int bestBands = 0;
        for (size_t b = 0; b < count; ++b) {
            const int y0 = int(b) * rows;
            const int y1 = std::min(h, y0 + rows);
            Band& band = next[b];
            int64_t spanLeft = rowBytes, spanRight = 0;
            for (int y = y0; y < y1; ++y)
                if (spans[size_t(y)].left < spans[size_t(y)].right) {
                    spanLeft = std::min(spanLeft, spans[size_t(y)].left);
                    spanRight = std::max(spanRight, spans[size_t(y)].right);
                }
            const int fromX = int(spanLeft / 4), toX = int(spanRight / 4);
            const Band* old = reuse ? &bands[b] : nullptr;
            const bool still = fromX >= toX;
            // The first key picture's bands count as unchanged: nothing is
            // known about them yet.
            band.unchangedKeys = !old ? 1 : still ? old->unchangedKeys + 1 : 0;
            const bool wasCut = old && old->left < old->right;
            // A band keeps its cut while its changes fit into it, and keeps
            // being one piece while it does not change. Only a band that
            // changed at two key pictures in a row is cut: one change alone
            // is deflated whole, as cutting would cost more than it saves.
            bool keepLayout =
                old && (still ? !wasCut || band.unchangedKeys < kJoinAfterUnchangedKeys
                              : wasCut && fromX >= old->left && toX <= old->right);
            if (keepLayout) {
                band.left = old->left;
                band.right = old->right;
            } else if (!still && old && old->unchangedKeys == 0) {
                // Cutting pays only while most of each row stays as it was.
                const int left = std::max(0, fromX - kSpanMargin);
                const int right = std::min(w, toX + kSpanMargin);
                if ((right - left) * 3 <= w * 2 && (left > 0 || right < w)) {
                    band.left = left;
                    band.right = right;
                }
            }
            cut(y0, y1, band.left, band.right, rowBytes, cutPieces);
            band.pieces = cutPieces;
            const bool samePieces = keepLayout && old->pieces.size() == band.pieces.size();
            const bool upgrade = still && samePieces && !old->best &&
                                 band.unchangedKeys >= kBestAfterUnchangedKeys &&
                                 bestBands < kBestBandsPerKey;
            bestBands += upgrade;
            // Copied pieces keep the level they were deflated at.
            bool allBest = samePieces && (old->best || upgrade);

            for (size_t i = 0; i < band.pieces.size(); ++i) {
                Piece& p = band.pieces[i];
                const Piece* before = samePieces ? &old->pieces[i] : nullptr;
                const bool pixelsChanged = before && changed(p.begin, p.end, rowBytes);
                bool copy = !upgrade && before && !pixelsChanged;
                if (copy && !before->independent &&
                    changed(std::max<int64_t>(0, p.begin - kHistory), p.begin, rowBytes))
                    copy = stillDecodes(content, *before, old->bytes.data() + before->at);
                if (copy) {
                    p.at = band.bytes.size();
                    p.size = before->size;
                    p.adler = before->adler;
                    p.independent = before->independent;
                    band.bytes.insert(band.bytes.end(), old->bytes.begin() + ptrdiff_t(before->at),
                                      old->bytes.begin() + ptrdiff_t(before->at + before->size));
                    continue;
                }
                if (!(upgrade         ? best
                      : pixelsChanged ? fast
                                      : normal)
                         .deflatePiece(content, p, band.bytes)) {
                    forget();
                    return -1;
                }
                allBest = allBest && upgrade;
            }
            band.best = allBest;
        }

        uint32_t total = 1;
        int64_t streamSize = 2 + 2 + 4; // header, final block, Adler-32
        for (const Band& band : next) {
            for (const Piece& p : band.pieces)
                total = uint32_t(adler32_combine(total, p.adler, z_off_t(p.end - p.begin)));
            streamSize += int64_t(band.bytes.size());
        }
        if (streamSize > INT32_MAX - kBlockHeaderBytes) {
            forget();
            return -1;
        }

        block.resize(size_t(kBlockHeaderBytes + streamSize));
        uint8_t* p = block.data();
        putLE32(p, int32_t(rowBytes * h));
        putLE32(p + 4, int32_t(streamSize));
        p += kBlockHeaderBytes;
        *p++ = 0x78; // deflate, 32 KiB window
        *p++ = 0x9C; // default level; header check bits
        for (const Band& band : next) {
            std::memcpy(p, band.bytes.data(), band.bytes.size());
            p += band.bytes.size();
        }
        *p++ = 0x03; // final fixed-Huffman block holding only its end code
        *p++ = 0x00;
        for (int i = 3; i >= 0; --i)
            *p++ = uint8_t(total >> (8 * i));

        source = picture;
        bandRows = rows;
        bands = std::move(next);
        return kBlockHeaderBytes + streamSize;
    }
};

TKFMFile::TKFMFile()
    : m_deflater(std::make_unique<Deflater>()), m_keyBands(std::make_unique<KeyBands>()) {}

TKFMFile::~TKFMFile() {
    closeDataFile();
}

std::unique_ptr<TKFMFile> TKFMFile::createEmpty() {
    auto store = std::make_unique<TKFMFile>();
    store->m_isEmptyMovie = true;
    store->addEmptyFrame();
    return store;
}

bool TKFMFile::fail(const std::string& text) {
    m_lastError = text;
    return false;
}

// --- data file ---

bool TKFMFile::openDataFile(bool write) {
    if (m_fd >= 0 && (m_dataFileWritable || !write))
        return true;
    closeDataFile();
    const std::string path = dataFilePath();
    const int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return fail("Cannot open frame data \"" + path + "\": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("Frame data \"" + path + "\" is not a regular file");
    }
    m_fd = fd;
    m_dataFileWritable = write;
    m_dataSize = st.st_size;
    return true;
}

void TKFMFile::closeDataFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_dataFileWritable = false;
    m_dataSize = 0;
}

bool TKFMFile::appendBytes(const uint8_t* data, size_t size, int64_t& offset) {
    if (!openDataFile(true))
        return false;
    const int64_t start = m_dataSize;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, off_t(start + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string why = std::strerror(n < 0 ? errno : ENOSPC);
            // A half-written block must not stay in front of the next one.
            [[maybe_unused]] const int rc = ::ftruncate(m_fd, off_t(start));
            return fail("Cannot write frame data \"" + dataFilePath() + "\": " + why);
        }
        done += size_t(n);
    }
    offset = start;
    m_dataSize = start + int64_t(size);
    return true;
}

bool TKFMFile::readRaw(int64_t offset, void* out, size_t size) {
    if (!openDataFile(false))
        return false;
    if (offset < 0 || int64_t(size) > m_dataSize - offset)
        return fail("Frame block lies outside the data file \"" + dataFilePath() + "\"");
    auto p = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("Cannot read frame data \"" + dataFilePath() + "\"");
        p += n;
        offset += n;
        size -= size_t(n);
    }
    return true;
}

// --- blocks ---

bool TKFMFile::finishBlock(TKFrameRecord& rec, int64_t blockSize) {
    if (blockSize < 0)
        blockSize =
            m_deflater->compress(m_contentBuffer.data(), m_contentBuffer.size(), m_blockBuffer,
                                 m_fastCompression ? kFastBlockLevel : kZlibDefaultLevel);
    if (blockSize < 0)
        return fail("Cannot compress frame block");
    int64_t offset = 0;
    if (!appendBytes(m_blockBuffer.data(), size_t(blockSize), offset))
        return false;
    rec.offset = offset;
    rec.size = int32_t(blockSize);
    return true;
}

bool TKFMFile::writeKeyBlock(TKFrameRecord& rec, const QImage& source) {
    const QImage picture = toBitmapFormat(source);
    if (!bitmapSizeAllowed(picture.width(), picture.height()))
        return fail("Frame picture size out of range");
    if (rec.format == TKFrameRecord::kFormatRaw) {
        const int64_t blockSize = m_keyBands->encode(picture, m_blockBuffer);
        if (blockSize < 0)
            return fail("Cannot compress frame block");
        if (!finishBlock(rec, blockSize))
            return false;
    } else if (rec.format == TKFrameRecord::kFormatPalette) {
        m_contentBuffer.clear();
        if (!appendPaletteBmp(picture, picture.rect(), m_contentBuffer))
            return fail("Cannot reduce the frame picture to 256 colours");
        if (!finishBlock(rec))
            return false;
    } else {
        return fail("Unknown frame pixel format " + std::to_string(rec.format));
    }
    rec.kind = TKFrameRecord::kKey;
    rec.width = picture.width();
    rec.height = picture.height();
    return true;
}

bool TKFMFile::writeDeltaBlock(TKFrameRecord& rec, const QImage& source,
                               const RectsArray& changed) {
    const QImage picture = toBitmapFormat(source);
    if (!bitmapSizeAllowed(picture.width(), picture.height()))
        return fail("Frame picture size out of range");
    if (rec.format != TKFrameRecord::kFormatRaw && rec.format != TKFrameRecord::kFormatPalette)
        return fail("Unknown frame pixel format " + std::to_string(rec.format));
    std::vector<TKFrameRect> rects;
    rects.reserve(changed.size());
    int64_t content = 0;
    m_contentBuffer.clear();
    for (const PixelRect& c : changed) {
        TKFrameRect r{c.left, c.top, c.right, c.bottom, 0, 0, false};
        if (!rectInside(r, picture.width(), picture.height()))
            return fail("Changed rectangle outside the frame picture");
        int64_t payload = 0;
        if (rec.format == TKFrameRecord::kFormatRaw) {
            payload = int64_t(r.width()) * r.height() * 4;
        } else {
            const size_t before = m_contentBuffer.size();
            if (!appendPaletteBmp(picture, QRect(r.left, r.top, r.width(), r.height()),
                                  m_contentBuffer))
                return fail("Cannot reduce a changed rectangle to 256 colours");
            payload = int64_t(m_contentBuffer.size() - before);
        }
        if (content + payload > INT32_MAX)
            return fail("Changed rectangles too large for one frame block");
        r.payloadOffset = int32_t(content);
        r.payloadSize = int32_t(payload);
        content += payload;
        rects.push_back(r);
    }

    if (rects.empty()) {
        rec.offset = 0;
        rec.size = 0;
    } else {
        if (rec.format == TKFrameRecord::kFormatRaw) {
            // The payloads are the rectangles' rows one after another.
            m_contentBuffer.resize(size_t(content));
            uint8_t* out = m_contentBuffer.data();
            for (const TKFrameRect& r : rects) {
                const size_t rowBytes = size_t(r.width()) * 4;
                for (int y = r.top; y < r.bottom; ++y, out += rowBytes)
                    std::memcpy(out, picture.constScanLine(y) + size_t(r.left) * 4, rowBytes);
            }
        }
        if (!finishBlock(rec))
            return false;
    }
    rec.kind = TKFrameRecord::kChanged;
    rec.rects = std::move(rects);
    rec.width = picture.width();
    rec.height = picture.height();
    return true;
}

bool TKFMFile::loadBlock(const TKFrameRecord& rec, int64_t& contentSize, const uint8_t*& stream,
                         size_t& streamSize) {
    if (rec.size < kBlockHeaderBytes || rec.offset < 0)
        return fail("Frame record has no valid block");
    if (!openDataFile(false))
        return false;
    if (int64_t(rec.size) > m_dataSize - rec.offset)
        return fail("Frame block lies outside the data file \"" + dataFilePath() + "\"");
    if (m_blockBuffer.size() < size_t(rec.size))
        m_blockBuffer.resize(size_t(rec.size));
    if (!readRaw(rec.offset, m_blockBuffer.data(), size_t(rec.size)))
        return false;
    const int64_t r = getLE<int32_t>(m_blockBuffer.data());
    const int64_t z = getLE<int32_t>(m_blockBuffer.data() + 4);
    if (r < 0 || z < 0 || z > int64_t(rec.size) - kBlockHeaderBytes)
        return fail("Frame block header is corrupt");
    if (r > z * kMaxInflateRatio + 64)
        return fail("Frame block claims more content than its stream can hold");
    contentSize = r;
    stream = m_blockBuffer.data() + kBlockHeaderBytes;
    streamSize = size_t(z);
    return true;
}

bool TKFMFile::readBlock(const TKFrameRecord& rec, std::vector<uint8_t>& content,
                         int64_t* contentSize, int64_t needed) {
    int64_t r = 0;
    const uint8_t* stream = nullptr;
    size_t z = 0;
    if (!loadBlock(rec, r, stream, z))
        return false;
    if (r > contentCap(rec))
        return fail("Frame block content is larger than its record allows");
    const int64_t n = needed < 0 ? r : std::min(needed, r);
    content.resize(size_t(n));
    if (!zlibInflateExact(stream, z, content.data(), size_t(n)))
        return fail("Frame block is not valid zlib data");
    if (contentSize)
        *contentSize = r;
    return true;
}

// --- appending ---

bool TKFMFile::needsKeyFrame(const QImage& picture) const {
    if (m_records.empty())
        return true;
    const TKFrameRecord& last = m_records.back();
    if (last.size == 0 || last.width != picture.width() || last.height != picture.height())
        return true;
    int64_t area = 0;
    for (auto it = m_records.rbegin();
         it != m_records.rend() && it->kind == TKFrameRecord::kChanged; ++it)
        for (const TKFrameRect& r : it->rects)
            area += int64_t(r.width()) * r.height();
    return std::nearbyint(double(area) * 100.0 / kKeyRuleArea) >= kKeyRulePercent;
}

bool TKFMFile::cacheLastPicture() {
    const int last = count() - 1;
    if (m_cachedIndex == last)
        return true;
    QImage picture;
    return getFrame(picture, last);
}

bool TKFMFile::addFrame(const QImage& source, uint8_t format, double time) {
    if (format != TKFrameRecord::kFormatRaw && format != TKFrameRecord::kFormatPalette)
        return fail("Unknown frame pixel format " + std::to_string(format));
    const QImage picture = toBitmapFormat(source);
    if (isEmptyBitmap(picture))
        return fail("Cannot add an empty frame picture");
    if (!bitmapSizeAllowed(picture.width(), picture.height()))
        return fail("Frame picture size out of range");

    TKFrameRecord rec;
    rec.time = time;
    rec.format = format;
    rec.width = picture.width();
    rec.height = picture.height();
    const bool key = needsKeyFrame(picture);

    RectsArray changed;
    if (!m_records.empty()) {
        if (!cacheLastPicture())
            return false;
        findChangedRects(m_cachedPicture, picture, changed);
        if (changed.empty())
            return true; // the previous record simply shows longer
    }

    if (key) {
        rec.rects.reserve(changed.size());
        for (const PixelRect& c : changed)
            rec.rects.push_back({c.left, c.top, c.right, c.bottom, 0, 0, false});
        if (!writeKeyBlock(rec, picture))
            return false;
    } else if (!writeDeltaBlock(rec, picture, changed)) {
        return false;
    }
    m_records.push_back(std::move(rec));
    m_frameTable.clear();
    m_cachedPicture = picture;
    m_cachedIndex = count() - 1;
    return true;
}

bool TKFMFile::addFrameFromFile(const std::filesystem::path& file, int time) {
    int w = 0, h = 0;
    std::vector<uint8_t> block;
    std::string error;
    if (!readCompressedBitmapBlock(file, w, h, block, &error))
        return fail(error);
    const int64_t content = bitmapByteSize(w, h);
    if (int64_t(block.size()) + 4 > INT32_MAX || content > INT32_MAX)
        return fail("Compressed picture \"" + file.string() + "\" is too large");
    // R, then the file's N and zlib stream unchanged: exactly a raw key block.
    std::vector<uint8_t> bytes(4);
    putLE32(bytes.data(), int32_t(content));
    bytes.insert(bytes.end(), block.begin(), block.end());
    int64_t offset = 0;
    if (!appendBytes(bytes.data(), bytes.size(), offset))
        return false;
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
    return true;
}

int TKFMFile::addEmptyFrame() {
    TKFrameRecord rec;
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
    m_keyBands = std::make_unique<KeyBands>();
    m_deflater = std::make_unique<Deflater>();
    m_blockBuffer = {};
    m_contentBuffer = {};
}

bool TKFMFile::getFrame(QImage& picture, int index) {
    // Dropping the caller's old picture first lets the decode paint into
    // memory nobody else shares.
    picture = QImage();
    if (index < 0 || index >= count())
        return true;
    QImage result;
    if (!decodeFrame(result, index))
        return false;
    m_cachedPicture = result;
    m_cachedIndex = index;
    picture = std::move(result);
    return true;
}

bool TKFMFile::decodeKey(const TKFrameRecord& rec, QImage& picture) {
    int64_t r = 0;
    const uint8_t* stream = nullptr;
    size_t z = 0;
    if (!bitmapSizeAllowed(rec.width, rec.height))
        return fail("Frame picture size out of range");
    if (rec.format == TKFrameRecord::kFormatRaw) {
        if (!loadBlock(rec, r, stream, z))
            return false;
        const int64_t bytes = bitmapByteSize(rec.width, rec.height);
        if (r < bytes)
            return fail("Key frame block holds fewer bytes than its picture");
        QImage img(rec.width, rec.height, kBitmapFormat);
        if (img.isNull())
            return fail("Out of memory for a frame picture");
        if (!zlibInflateExact(stream, z, img.bits(), size_t(bytes)))
            return fail("Frame block is not valid zlib data");
        picture = std::move(img);
        return true;
    }
    if (rec.format != TKFrameRecord::kFormatPalette)
        return fail("Unknown frame pixel format " + std::to_string(rec.format));
    if (!readBlock(rec, m_contentBuffer))
        return false;
    QImage img;
    std::string error;
    if (!readPaletteBmp(m_contentBuffer.data(), m_contentBuffer.size(), img, &error))
        return fail("Key frame picture: " + error);
    if (img.width() != rec.width || img.height() != rec.height)
        return fail("Key frame picture has another size than its record");
    picture = std::move(img);
    return true;
}

bool TKFMFile::paintChanged(const TKFrameRecord& rec, QImage& picture) {
    int64_t needed = 0;
    bool visible = false;
    for (const TKFrameRect& r : rec.rects) {
        if (r.hidden)
            continue;
        visible = true;
        if (r.payloadOffset < 0 || r.payloadSize < 0)
            return fail("Changed rectangle payload is corrupt");
        if (rec.format == TKFrameRecord::kFormatRaw &&
            int64_t(r.payloadSize) < int64_t(r.width()) * r.height() * 4)
            return fail("Changed rectangle payload is too short");
        needed = std::max(needed, int64_t(r.payloadOffset) + r.payloadSize);
    }
    if (!visible)
        return true;

    int64_t r = 0;
    const uint8_t* stream = nullptr;
    size_t z = 0;
    if (!loadBlock(rec, r, stream, z))
        return false;
    if (needed > r)
        return fail("Changed rectangle payload lies outside its block");
    if (r > contentCap(rec))
        return fail("Frame block content is larger than its record allows");
    // Only the payloads still visible are needed; later bytes stay packed.
    m_contentBuffer.resize(size_t(needed));
    if (!zlibInflateExact(stream, z, m_contentBuffer.data(), size_t(needed)))
        return fail("Frame block is not valid zlib data");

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
        std::string error;
        if (!readPaletteBmp(payload, size_t(rect.payloadSize), part, &error))
            return fail("Changed rectangle picture: " + error);
        if (part.width() != rect.width() || part.height() != rect.height())
            return fail("Changed rectangle picture has another size than its rectangle");
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(picture.scanLine(rect.top + y) + size_t(rect.left) * 4,
                        part.constScanLine(y), rowBytes);
    }
    return true;
}

bool TKFMFile::decodeFrame(QImage& picture, int index) {
    if (index == m_cachedIndex) {
        picture = m_cachedPicture;
        return true;
    }
    const TKFrameRecord& target = m_records[size_t(index)];
    if (target.isEmpty()) {
        picture = QImage();
        return true;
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
            clearCache();
            break;
        }
        if (rec.isEmpty())
            return fail("Changed-rectangle frame follows an empty frame");
        if (rec.width != target.width || rec.height != target.height)
            return fail("Changed-rectangle frame follows a frame of another size");
        if (rec.kind == TKFrameRecord::kKey) {
            if (!decodeKey(rec, base))
                return false;
            break;
        }
        if (rec.kind != TKFrameRecord::kChanged)
            return fail("Unknown frame record kind");
        QRegion added;
        for (TKFrameRect& r : rec.rects) {
            if (!rectInside(r, rec.width, rec.height))
                return fail("Changed rectangle outside the frame picture");
            const QRect area(r.left, r.top, r.width(), r.height());
            r.hidden = !covered.isEmpty() && QRegion(area).subtracted(covered).isEmpty();
            added += area;
        }
        // The covered region only saves reads; past a few hundred pieces it
        // costs more than it saves and stops growing.
        if (covered.rectCount() < kMaxCoveredPieces)
            covered += added;
        chain.push_back(j);
        if (j == 0)
            return fail("Changed-rectangle frame without a frame before it");
    }
    if (base.width() != target.width || base.height() != target.height)
        return fail("Changed-rectangle frame follows a frame of another size");

    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!paintChanged(m_records[size_t(*it)], base))
            return false;
    picture = std::move(base);
    return true;
}

// --- timeline ---

int TKFMFile::getLength() const {
    int64_t length;
    if (m_records.empty())
        length = int64_t(m_extraFrames) + 1;
    else
        length = std::max(frameOf(m_records.back().time), 1) + int64_t(m_extraFrames);
    return int(std::clamp<int64_t>(length, INT_MIN, INT_MAX));
}

void TKFMFile::setLength(int frames) {
    if (frames == getLength())
        return;
    // Lengths computed from a file's values may lie at either end of the
    // int range: the differences are taken wide and kept inside it.
    const auto narrow = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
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

int TKFMFile::findFrameAt(int frame) const {
    const int n = getFrameCount();
    for (int i = 1; i < n; ++i)
        if (getFrameStart(i) > frame)
            return i - 1;
    return n - 1;
}

int TKFMFile::frameIndexAt(int frame, bool rebuild) {
    if (rebuild) {
        m_frameTable.clear();
        return findFrameAt(frame);
    }
    const int length = getLength();
    if (length < 1 || length > 2 * kMaxFrameNumber)
        return findFrameAt(frame);
    if (int(m_frameTable.size()) != length) {
        m_frameTable.assign(size_t(length), 0);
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
    if (m_isEmptyMovie || m_records.empty())
        return;
    width = m_records.front().width;
    height = m_records.front().height;
}

bool TKFMFile::isLastFrameBlank() const {
    return m_records.empty() || m_records.back().width == 0;
}

// --- index ---

bool TKFMFile::parseIndex(TKStream& s, std::vector<TKFrameRecord>& records, uint8_t& pixelFormat,
                          int32_t& extraFrames) {
    auto truncated = [&] { return fail("Frame index is truncated"); };
    const int32_t format = s.readInteger();
    if (s.failed())
        return truncated();
    if (format != 1 && format != 2)
        return fail("Unknown frame index format " + std::to_string(format));
    if (s.getVersion() >= 100)
        pixelFormat = s.readByte();
    extraFrames = std::max(s.readInteger(), 0);
    const int32_t count = std::max(s.readInteger(), 0);
    if (s.failed())
        return truncated();
    if (extraFrames > kMaxFrameNumber)
        return fail("Frame index holds an impossible length");
    const bool wideOffset = format == 2;
    if (count > s.remaining() / frameRecordHeadBytes(wideOffset))
        return truncated();

    records.clear();
    records.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TKFrameRecord rec;
        if (!readFrameRecord(s, rec, wideOffset))
            return truncated();
        if (rec.kind != TKFrameRecord::kKey && rec.kind != TKFrameRecord::kChanged)
            return fail("Frame index holds an unknown record kind");
        if (!std::isfinite(rec.time) || std::fabs(rec.time) > double(kMaxFrameNumber))
            return fail("Frame index holds an impossible time");
        if (rec.offset < 0 || rec.size < 0)
            return fail("Frame index holds a negative block position");
        if (rec.format != TKFrameRecord::kFormatRaw && rec.format != TKFrameRecord::kFormatPalette)
            return fail("Frame index holds an unknown pixel format");
        if (rec.width < 0 || rec.height < 0 || rec.width > kMaxBitmapSide ||
            rec.height > kMaxBitmapSide)
            return fail("Frame index holds a picture size out of range");
        for (const TKFrameRect& r : rec.rects) {
            if (!rectInside(r, rec.width, rec.height))
                return fail("Frame index holds a rectangle outside its picture");
            if (r.payloadOffset < 0 || r.payloadSize < 0)
                return fail("Frame index holds a negative payload position");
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
    std::stable_sort(times.begin(), times.end(),
                     [](double a, double b) { return frameOf(a) < frameOf(b); });
    for (size_t i = 0; i < records.size(); ++i) {
        double t = times[i];
        if (i > 0) {
            const int previous = frameOf(records[i - 1].time);
            if (frameOf(t) <= previous)
                t += double(previous - frameOf(t) + 1);
            // Truncation toward zero: a negative fraction needs one step more.
            while (frameOf(t) <= previous)
                t += 1.0;
        }
        if (t > double(kMaxFrameNumber))
            return fail("Frame index holds an impossible time");
        records[i].time = t;
    }
    return true;
}

bool TKFMFile::readIndex(TKStream& stream) {
    std::vector<TKFrameRecord> records;
    uint8_t pixelFormat = m_pixelFormat;
    int32_t extraFrames = 0;
    if (!parseIndex(stream, records, pixelFormat, extraFrames))
        return false;
    m_pixelFormat = pixelFormat;
    m_extraFrames = extraFrames;
    for (TKFrameRecord& rec : records)
        m_records.push_back(std::move(rec));
    m_frameTable.clear();
    return true;
}

void TKFMFile::writeIndex(TKStream& s) const {
    s.writeInteger(2);
    s.writeByte(m_pixelFormat);
    s.writeInteger(m_extraFrames);
    s.writeInteger(count());
    for (const TKFrameRecord& rec : m_records)
        writeFrameRecord(s, rec);
}

bool TKFMFile::saveIndex() {
    // A failed compaction leaves the blocks where the index says they are:
    // the index is written all the same, only the dead blocks stay.
    compact();
    // The blocks reach the disk before an index that points at them.
    if (m_fd >= 0 && m_dataFileWritable && ::fdatasync(m_fd) != 0) {
        const std::string why = std::strerror(errno);
        closeDataFile();
        return fail("Cannot write frame data \"" + dataFilePath() + "\": " + why);
    }
    TKStream stream;
    writeIndex(stream);
    std::string error;
    const bool saved = stream.saveToFile(indexFilePath(), 0, &error);
    closeDataFile();
    if (!saved)
        return fail(error);
    return true;
}

bool TKFMFile::loadFromFile(const std::string& base) {
    const std::string indexPath = base + ".sc60h";
    const std::string sourcePath = base + ".sc60";
    TKStream stream;
    std::string error;
    if (!stream.loadFromFile(indexPath, &error))
        return fail(error);
    std::vector<TKFrameRecord> records;
    uint8_t pixelFormat = m_pixelFormat;
    int32_t extraFrames = 0;
    if (!parseIndex(stream, records, pixelFormat, extraFrames))
        return false;

    closeDataFile();
    const std::string targetPath = dataFilePath();
    std::error_code ec;
    const bool hasBlocks = std::any_of(records.begin(), records.end(),
                                       [](const TKFrameRecord& r) { return r.size > 0; });
    if (std::filesystem::exists(sourcePath, ec)) {
        if (!std::filesystem::equivalent(sourcePath, targetPath, ec)) {
            const bool ownBlocks = std::any_of(m_records.begin(), m_records.end(),
                                               [](const TKFrameRecord& r) { return r.size > 0; });
            if (ownBlocks && std::filesystem::exists(targetPath, ec))
                return fail("Frame store \"" + targetPath + "\" already holds recorded frames");
            // The data moves first: until it has, the recording keeps its index.
            std::filesystem::rename(sourcePath, targetPath, ec);
            if (ec)
                return fail("Cannot move recording \"" + sourcePath + "\" to \"" + targetPath +
                            "\": " + ec.message());
        }
    } else if (hasBlocks) {
        return fail("Recording data \"" + sourcePath + "\" is missing");
    }

    m_pixelFormat = pixelFormat;
    m_extraFrames = extraFrames;
    for (TKFrameRecord& rec : records)
        m_records.push_back(std::move(rec));
    m_frameTable.clear();
    clearCache();
    std::filesystem::remove(indexPath, ec);
    return true;
}

} // namespace sc
