// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/bitmap_batch.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/typed_stream.h"
#include "common/zlib_block.h"
#include "flash/bitmap_coding.h"
#include "flash/movie.h"
#include "flash/swf_bitmap.h"
#include "platform/atomic_file.h"

#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <zlib.h>

namespace sc {

namespace {

// Bitmap data is compressed at zlib's best level.
constexpr int kLevel = 9;

bool characterSizeAllowed(int64_t w, int64_t h) {
    return bitmapSizeAllowed(w, h) && w <= 0xFFFF && h <= 0xFFFF;
}

// One deflate state per thread, reset for every block: the same stream as a
// one-call compress at the same level, without allocating and clearing the
// state's tables for each of the many small pictures of a movie.
class BlockDeflater {
public:
    ~BlockDeflater() {
        if (m_ready)
            deflateEnd(&m_zs);
    }

    bool compress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
        if (in.size() > UINT_MAX / 2)
            return false;
        if (!m_ready) {
            if (deflateInit(&m_zs, kLevel) != Z_OK)
                return false;
            m_ready = true;
        } else if (deflateReset(&m_zs) != Z_OK) {
            return false;
        }
        out.resize(deflateBound(&m_zs, uLong(in.size())));
        m_zs.next_in = const_cast<Bytef*>(in.data());
        m_zs.avail_in = uInt(in.size());
        m_zs.next_out = out.data();
        m_zs.avail_out = uInt(out.size());
        if (deflate(&m_zs, Z_FINISH) != Z_STREAM_END)
            return false;
        // The bound is about the input's size; a movie keeps thousands of
        // these blocks, so they keep only what they hold.
        out.resize(m_zs.total_out);
        out.shrink_to_fit();
        return true;
    }

private:
    z_stream m_zs{};
    bool m_ready = false;
};

// Helpers of the encodings; the calling thread works along.
QThreadPool& encodePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 7));
        return p;
    }();
    return *pool;
}

// Runs `work` on the calling thread and on up to `helpers` pool threads and
// returns when all of them are done; `work` takes its jobs itself.
template <typename Work> void runAlong(size_t helpers, Work& work) {
    QThreadPool& pool = encodePool();
    const int n = int(std::min<size_t>(size_t(pool.maxThreadCount()), helpers));
    std::latch done(n);
    for (int k = 0; k < n; ++k)
        pool.start([&] {
            work();
            done.count_down();
        });
    work();
    done.wait();
}

// A large block is cut into pieces deflated side by side, each with the
// bytes before it as history, so that matches reach back across the cuts as
// in one run, and ended by a sync flush (the last one by the final block):
// one zlib stream at the same level, made in a fraction of the time.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr size_t kParallelBytes = 3 * kPieceBytes;
constexpr size_t kWindowBytes = 32768;

class PieceDeflater {
public:
    ~PieceDeflater() {
        if (m_ready)
            deflateEnd(&m_zs);
    }

    bool deflatePiece(const uint8_t* data, size_t begin, size_t end, bool last,
                      std::vector<uint8_t>& out) {
        if (!m_ready) {
            if (deflateInit2(&m_zs, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            m_ready = true;
        } else if (deflateReset(&m_zs) != Z_OK) {
            return false;
        }
        const size_t history = std::min(begin, kWindowBytes);
        if (history > 0 &&
            deflateSetDictionary(&m_zs, data + begin - history, uInt(history)) != Z_OK)
            return false;
        m_zs.next_in = const_cast<Bytef*>(data + begin);
        m_zs.avail_in = uInt(end - begin);
        out.resize(deflateBound(&m_zs, uLong(end - begin)) + 64);
        size_t used = 0;
        for (;;) {
            m_zs.next_out = out.data() + used;
            m_zs.avail_out = uInt(out.size() - used);
            const int rc = deflate(&m_zs, last ? Z_FINISH : Z_SYNC_FLUSH);
            used = out.size() - m_zs.avail_out;
            if (last ? rc == Z_STREAM_END : (rc == Z_OK || rc == Z_BUF_ERROR) && m_zs.avail_out > 0)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return false;
            out.resize(out.size() * 2);
        }
        out.resize(used);
        return m_zs.avail_in == 0;
    }

private:
    z_stream m_zs{};
    bool m_ready = false;
};

bool deflateInPieces(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
    if (size == 0 || size > UINT_MAX / 2)
        return false;
    const size_t count = (size + kPieceBytes - 1) / kPieceBytes;
    std::vector<std::vector<uint8_t>> pieces(count);
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        thread_local PieceDeflater deflater;
        for (size_t i = next++; i < count; i = next++) {
            const size_t begin = i * kPieceBytes;
            const size_t end = std::min(size, begin + kPieceBytes);
            if (!deflater.deflatePiece(in, begin, end, i + 1 == count, pieces[i]))
                ok = false;
        }
    };
    runAlong(count - 1, work);
    if (!ok)
        return false;
    size_t total = 2 + 4;
    for (const std::vector<uint8_t>& p : pieces)
        total += p.size();
    out.clear();
    out.reserve(total);
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0xDA); // best level; header check bits
    for (const std::vector<uint8_t>& p : pieces)
        out.insert(out.end(), p.begin(), p.end());
    const uint32_t adler = uint32_t(adler32(1, in, uInt(size)));
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(adler >> (8 * i)));
    return true;
}

// `inPieces`: a large block may be deflated on several threads (not from a
// helper thread, whose pool would wait for itself).
bool deflateBlock(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool inPieces) {
    if (inPieces && in.size() >= kParallelBytes && in.size() <= UINT_MAX / 2)
        return deflateInPieces(in.data(), in.size(), out);
    thread_local BlockDeflater deflater;
    return deflater.compress(in, out);
}

// The format 3 block of a picture of `count` colours: the R, G, B entries,
// then `rows` rows of indices padded to a multiple of 4.
void startBlock(const uint32_t* palette, int count, size_t width, size_t rows,
                std::vector<uint8_t>& block) {
    const size_t table = size_t(count) * 3;
    block.assign(table + losslessRowStride8(width) * rows, 0);
    for (int i = 0; i < count; ++i) {
        block[size_t(i) * 3 + 0] = uint8_t(palette[i] >> 16);
        block[size_t(i) * 3 + 1] = uint8_t(palette[i] >> 8);
        block[size_t(i) * 3 + 2] = uint8_t(palette[i]);
    }
}

EncodedBitmap256 finish(int w, int h, int colours, const std::vector<uint8_t>& block,
                        bool inPieces) {
    EncodedBitmap256 e;
    e.width = w;
    e.height = h;
    e.colours = colours;
    if (!deflateBlock(block, e.data, inPieces) || e.data.empty())
        e.error = "A picture could not be compressed for the movie.";
    return e;
}

// The opaque colour of a pixel (its intensity when grey), as the quantiser
// sees it.
inline uint32_t colourOf(uint32_t p, bool grey) {
    if (!grey)
        return p & 0xFFFFFFu;
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const uint32_t i = (r * 61 + g * 174 + b * 21) >> 8;
    return i << 16 | i << 8 | i;
}

// A part of at most 256 colours straight into its block, with the colours
// in the order they first appear, as the quantiser numbers an exact palette.
// False once the part has more colours.
bool exactBlock(const QImage& src, const QRect& r, bool grey, std::vector<uint8_t>& indices,
                std::array<uint32_t, 256>& palette, int& count) {
    const int w = r.width(), h = r.height();
    TExactPalette colours;
    const size_t stride = losslessRowStride8(size_t(w));
    indices.assign(stride * size_t(h), 0);
    uint32_t lastPixel = 0;
    int lastIndex = 0;
    bool haveLast = false;
    for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(src.constScanLine(r.top() + y)) + r.left();
        uint8_t* out = indices.data() + size_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            if (!haveLast || p != lastPixel) {
                lastIndex = colours.indexOf(colourOf(p, grey));
                if (lastIndex < 0)
                    return false;
                lastPixel = p;
                haveLast = true;
            }
            out[x] = uint8_t(lastIndex);
        }
    }
    palette = colours.colours();
    count = colours.count();
    return true;
}

// A part of the picture, reduced and compressed.
EncodedBitmap256 encodePart(const QImage& src, const QRect& r, bool grey, bool inPieces) {
    EncodedBitmap256 e;
    if (r.isEmpty()) {
        e.empty = true;
        return e;
    }
    if (!characterSizeAllowed(r.width(), r.height())) {
        e.error = "Picture of " + std::to_string(r.width()) + " x " + std::to_string(r.height()) +
                  " pixels is too large for the movie.";
        return e;
    }
    std::vector<uint8_t> indices;
    std::array<uint32_t, 256> palette{};
    int count = 0;
    if (exactBlock(src, r, grey, indices, palette, count)) {
        // The indices already lie in padded rows; the table goes before them.
        std::vector<uint8_t> block;
        startBlock(palette.data(), count, size_t(r.width()), 0, block);
        block.insert(block.end(), indices.begin(), indices.end());
        return finish(r.width(), r.height(), count, block, inPieces);
    }
    // More colours: the quantiser, or failing that the JPEG reduction.
    QImage rgb = src.copy(r);
    if (grey)
        rgb = greyCopy(rgb);
    for (int y = 0; y < rgb.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(rgb.scanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    QImage indexed;
    Status reduced = quantizeTo256(rgb, indexed);
    if (!reduced)
        reduced = quantizeThroughJpeg(rgb, indexed);
    if (!reduced) {
        e.error = reduced.message();
        return e;
    }
    return encodeLossless8(indexed, inPieces);
}

// A record of data compressed beforehand. The base record checks the size and
// colour count and compresses what it is given; it is given no pixels (the
// caller checked size and colour count), so its only complaint is about the
// missing pixels, and the data compressed beforehand takes their place.
class PreparedLossless8 final : public FDTDefineBitsLossless {
public:
    PreparedLossless8(FObjCollection& movie, int width, int height, int colours,
                      std::vector<uint8_t> data)
        : FDTDefineBitsLossless(movie, SwfBitmapFormat::ColorMapped8, width, height, colours, {},
                                {}) {
        m_error.clear();
        m_colorCount = colours;
        m_compressedData = std::move(data);
    }
};

} // namespace

EncodedBitmap256 encodeBitmap256(const QImage& bitmap, bool grey) {
    if (isEmptyBitmap(bitmap)) {
        EncodedBitmap256 e;
        e.empty = true;
        return e;
    }
    const QImage src = toBitmapFormat(bitmap);
    return encodePart(src, src.rect(), grey, true);
}

EncodedBitmap256 encodeLossless8(const QImage& bitmap8, bool inPieces) {
    EncodedBitmap256 e;
    if (isEmptyBitmap(bitmap8)) {
        e.empty = true;
        return e;
    }
    const int w = bitmap8.width(), h = bitmap8.height();
    if (bitmap8.format() != QImage::Format_Indexed8 || bitmap8.colorCount() < 1 ||
        bitmap8.colorCount() > 256) {
        e.error = "Palette picture without a colour table of 1 to 256 colours.";
        return e;
    }
    if (!characterSizeAllowed(w, h)) {
        e.error = "Picture of " + std::to_string(w) + " x " + std::to_string(h) +
                  " pixels is too large for the movie.";
        return e;
    }
    const QList<QRgb> table = bitmap8.colorTable();
    std::array<uint32_t, 256> palette{};
    for (qsizetype i = 0; i < table.size(); ++i)
        palette[size_t(i)] = table[i] & 0xFFFFFFu;
    std::vector<uint8_t> block;
    const size_t stride = losslessRowStride8(size_t(w));
    startBlock(palette.data(), int(table.size()), size_t(w), size_t(h), block);
    uint8_t* rows = block.data() + size_t(table.size()) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(rows + size_t(y) * stride, bitmap8.constScanLine(y), size_t(w));
    return finish(w, h, int(table.size()), block, inPieces);
}

std::vector<EncodedBitmap256> encodeBitmapParts256(const QImage& picture,
                                                   const std::vector<QRect>& rects, bool grey) {
    std::vector<EncodedBitmap256> out(rects.size());
    if (rects.empty())
        return out;
    const QImage src = toBitmapFormat(picture);
    const QRect bounds = src.rect();
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < rects.size(); i = next++)
            out[i] = encodePart(src, rects[i].intersected(bounds), grey, false);
    };
    // Small parts take microseconds: helpers pay only for a batch of them.
    constexpr size_t kPartsPerHelper = 4;
    runAlong((rects.size() - 1) / kPartsPerHelper, work);
    return out;
}

namespace {

// The bitmap record of an encoded picture, added to the movie; null (and the
// problem reported) when the picture cannot be added.
const FDTDefineBitsLosslessBase* addEncodedRecord(TKMovie& movie, EncodedBitmap256& encoded) {
    if (encoded.empty)
        return nullptr;
    if (!encoded.error.empty()) {
        movie.reportError(encoded.error);
        return nullptr;
    }
    const int w = encoded.width, h = encoded.height, colours = encoded.colours;
    if (!characterSizeAllowed(w, h) || colours < 1 || colours > 256 || encoded.data.empty()) {
        movie.reportError("A picture for the movie was not encoded completely.");
        return nullptr;
    }
    return movie.addObject(
        std::make_unique<PreparedLossless8>(movie, w, h, colours, std::move(encoded.data)));
}

void writeCacheRecord(TKStream& cache, int x, int y, const FDTDefineBitsLosslessBase& record) {
    const std::vector<uint8_t>& data = record.compressedData();
    for (int32_t v : {int32_t(x), int32_t(y), int32_t(record.width()), int32_t(record.height()),
                      int32_t(record.colorCount()), int32_t(data.size())})
        cache.writeInteger(v);
    cache.write(data);
}

uint64_t pictureKey(int w, int h, int colours, const std::vector<uint8_t>& data) {
    // FNV-1a over the size, the colour count and the compressed data.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint8_t b) {
        hash ^= b;
        hash *= 1099511628211ull;
    };
    for (int32_t v : {w, h, colours})
        for (int i = 0; i < 4; ++i)
            mix(uint8_t(uint32_t(v) >> (8 * i)));
    for (uint8_t b : data)
        mix(b);
    return hash;
}

} // namespace

uint16_t addEncodedBitmap256(TKMovie& movie, EncodedBitmap256 encoded, int x, int y,
                             const std::string& cacheFileName, TKStream* cacheStream) {
    const FDTDefineBitsLosslessBase* record = addEncodedRecord(movie, encoded);
    if (!record)
        return 0;
    const int w = record->width(), h = record->height(), colours = record->colorCount();
    const std::vector<uint8_t>& data = record->compressedData();
    if (!cacheFileName.empty()) {
        std::vector<uint8_t> file;
        file.reserve(4 + data.size());
        putLE<int32_t>(file, colours);
        file.insert(file.end(), data.begin(), data.end());
        if (!writeFileAtomically(cacheFileName, file))
            movie.reportError("Cache file cannot be written: " + cacheFileName);
    }
    if (cacheStream)
        writeCacheRecord(*cacheStream, x, y, *record);
    return movie.addBitmapRectShape(x, y, w, h, record->characterId());
}

uint16_t addSharedBitmap256(TKMovie& movie, EncodedBitmap256 encoded, int x, int y,
                            TKStream* cacheStream) {
    if (encoded.empty || !encoded.error.empty())
        return addEncodedBitmap256(movie, std::move(encoded), x, y, std::string(), cacheStream);
    TKMovie::SharedPictures& shared = movie.sharedPictures();
    const uint64_t key = pictureKey(encoded.width, encoded.height, encoded.colours, encoded.data);
    const FDTDefineBitsLosslessBase* record = nullptr;
    auto [first, last] = shared.bitmaps.equal_range(key);
    for (auto it = first; it != last && !record; ++it)
        if (it->second->width() == encoded.width && it->second->height() == encoded.height &&
            it->second->colorCount() == encoded.colours &&
            it->second->compressedData() == encoded.data)
            record = it->second;
    if (!record) {
        record = addEncodedRecord(movie, encoded);
        if (!record)
            return 0;
        shared.bitmaps.emplace(key, record);
    }
    if (cacheStream)
        writeCacheRecord(*cacheStream, x, y, *record);
    const TKMovie::SharedPictures::Place place{record->characterId(), x, y};
    if (auto it = shared.shapes.find(place); it != shared.shapes.end())
        return it->second;
    const uint16_t shape =
        movie.addBitmapRectShape(x, y, record->width(), record->height(), record->characterId());
    if (shape != 0)
        shared.shapes.emplace(place, shape);
    return shape;
}

uint16_t addSharedLosslessFromStream(TKMovie& movie, TKStream& stream) {
    auto damaged = [&](const std::string& why) -> uint16_t {
        movie.reportError(why);
        stream.setPosition(stream.size());
        return 0;
    };
    if (stream.remaining() < 24)
        return damaged("Cached picture data is damaged.");
    const int32_t x = stream.readInteger();
    const int32_t y = stream.readInteger();
    const int32_t w = stream.readInteger();
    const int32_t h = stream.readInteger();
    const int32_t colours = stream.readInteger();
    const int32_t size = stream.readInteger();
    if (!characterSizeAllowed(w, h))
        return damaged("Cached picture of " + std::to_string(w) + " x " + std::to_string(h) +
                       " pixels is too large.");
    const size_t need =
        losslessDataSize(SwfBitmapFormat::ColorMapped8, size_t(w), size_t(h), 256, false);
    if (size <= 0 || size_t(size) > maxCompressedLosslessSize(need) || size > stream.remaining())
        return damaged("Cached picture data is damaged.");
    EncodedBitmap256 e;
    e.width = w;
    e.height = h;
    e.colours = colours;
    e.data.resize(size_t(size));
    if (!stream.readBytes(e.data.data(), e.data.size()))
        return damaged("Cached picture data is damaged.");
    if (Status valid = FDTDefineBitsLosslessCache::verifyData(SwfBitmapFormat::ColorMapped8, w, h,
                                                              colours, e.data);
        !valid)
        return damaged("Cached picture is damaged (" + valid.message() + ").");
    return addSharedBitmap256(movie, std::move(e), x, y, nullptr);
}

struct TKBitmapEncodeBatch::Shared {
    std::vector<QImage> pictures;
    std::vector<EncodedBitmap256> out;
    bool grey = false;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;

    // Encodes pictures until none is left to take.
    void work() {
        const size_t n = pictures.size();
        for (size_t i = next++; i < n; i = next++) {
            const QImage src = toBitmapFormat(pictures[i]);
            out[i] = isEmptyBitmap(src) ? EncodedBitmap256{0, 0, 0, {}, true, {}}
                                        : encodePart(src, src.rect(), grey, false);
            pictures[i] = QImage();
            std::lock_guard lock(mutex);
            if (++done == n)
                finished.notify_all();
        }
    }
};

TKBitmapEncodeBatch::TKBitmapEncodeBatch(std::vector<QImage> pictures, bool grey)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->pictures = std::move(pictures);
    m_shared->out.resize(m_shared->pictures.size());
    m_shared->grey = grey;
    QThreadPool& pool = encodePool();
    const size_t helpers = std::min<size_t>(size_t(pool.maxThreadCount()), m_shared->out.size());
    for (size_t k = 0; k < helpers; ++k)
        pool.start([shared = m_shared] { shared->work(); });
}

TKBitmapEncodeBatch::~TKBitmapEncodeBatch() {
    if (m_shared)
        take();
}

std::vector<EncodedBitmap256> TKBitmapEncodeBatch::take() {
    if (!m_shared)
        return {};
    m_shared->work();
    std::unique_lock lock(m_shared->mutex);
    m_shared->finished.wait(lock, [&] { return m_shared->done == m_shared->out.size(); });
    std::vector<EncodedBitmap256> out = std::move(m_shared->out);
    lock.unlock();
    m_shared.reset();
    return out;
}

std::vector<uint8_t> zlibCompressBestInPieces(const void* data, size_t size) {
    std::vector<uint8_t> out;
    if (size < kParallelBytes || !deflateInPieces(static_cast<const uint8_t*>(data), size, out))
        return zlibCompress(data, size, kLevel);
    return out;
}

} // namespace sc
