// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_deflate.h"

#include "common/zlib_block.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <libdeflate.h>
#include <zlib.h>

namespace sc {

namespace {

constexpr int64_t kBlockHeaderBytes = kFrameBlockHeaderBytes;

void putBlockHeader(uint8_t* p, int32_t contentBytes, int32_t streamBytes) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(uint32_t(contentBytes) >> (8 * i));
        p[4 + i] = uint8_t(uint32_t(streamBytes) >> (8 * i));
    }
}

} // namespace

FrameBlockDeflater::~FrameBlockDeflater() {
    if (m_compressor)
        libdeflate_free_compressor(m_compressor);
}

int64_t FrameBlockDeflater::compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                                     int wanted) {
    if (m_compressor && m_level != wanted) {
        libdeflate_free_compressor(m_compressor);
        m_compressor = nullptr;
    }
    if (!m_compressor) {
        m_compressor = libdeflate_alloc_compressor(wanted);
        m_level = wanted;
    }
    if (!m_compressor || size > size_t(INT32_MAX))
        return -1;
    const size_t bound = libdeflate_zlib_compress_bound(m_compressor, size);
    if (out.size() < size_t(kBlockHeaderBytes) + bound)
        out.resize(size_t(kBlockHeaderBytes) + bound);
    const size_t z =
        libdeflate_zlib_compress(m_compressor, data, size, out.data() + kBlockHeaderBytes, bound);
    if (z == 0 || z > size_t(INT32_MAX - kBlockHeaderBytes))
        return -1;
    putBlockHeader(out.data(), int32_t(size), int32_t(z));
    return int64_t(z) + kBlockHeaderBytes;
}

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
struct KeyBlockDeflater::Bands {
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

    ~Bands() {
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
        putBlockHeader(p, int32_t(rowBytes * h), int32_t(streamSize));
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

KeyBlockDeflater::KeyBlockDeflater() : m_bands(std::make_unique<Bands>()) {}

KeyBlockDeflater::~KeyBlockDeflater() = default;

int64_t KeyBlockDeflater::encode(const QImage& picture, std::vector<uint8_t>& block) {
    return m_bands->encode(picture, block);
}

} // namespace sc
