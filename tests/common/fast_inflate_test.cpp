// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/fast_inflate.h"
#include "common/zlib_block.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

using namespace sc;

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's own answer: the bytes it inflates into `capacity`, and whether it
// reports success the way zlibInflateExact() counts it (the output filled,
// or the stream ended).
struct ZlibAnswer {
    bool ok = false;
    Bytes out;
};

ZlibAnswer zlibInflate(const Bytes& in, size_t capacity) {
    ZlibAnswer a;
    a.out.assign(capacity, 0);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return a;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = a.out.data();
    zs.avail_out = uInt(capacity);
    int rc = Z_OK;
    while (rc == Z_OK && zs.avail_out > 0)
        rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = capacity - zs.avail_out;
    a.ok = (rc == Z_STREAM_END && produced == capacity) ||
           (zs.avail_out == 0 && (rc == Z_OK || rc == Z_BUF_ERROR || rc == Z_STREAM_END));
    a.out.resize(produced);
    inflateEnd(&zs);
    return a;
}

Bytes deflateWith(const Bytes& src, int level, int windowBits, int strategy, size_t flushEvery = 0,
                  int flush = Z_SYNC_FLUSH) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    Bytes out(deflateBound(&zs, uLong(src.size())) + 64 + (src.size() / 64 + 1) * 16);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    size_t at = 0;
    do {
        const size_t n = flushEvery ? std::min(flushEvery, src.size() - at) : src.size() - at;
        zs.next_in = const_cast<Bytef*>(src.data() + at);
        zs.avail_in = uInt(n);
        at += n;
        const int mode = at == src.size() ? Z_FINISH : flush;
        const int rc = deflate(&zs, mode);
        EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END);
    } while (at < src.size());
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

// Contents that push an inflater down different paths: incompressible
// bytes, text, long runs, 32-bit pixels with short repeats and rows that
// repeat, and skewed bytes whose codes reach the longest lengths.
Bytes content(int kind, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    switch (kind) {
    case 0:
        for (auto& c : b)
            c = uint8_t(rng());
        break;
    case 1: {
        const std::string words[] = {"frame ", "store ", "key ", "band ", "the ", "of ", "\n"};
        size_t i = 0;
        while (i < size)
            for (char ch : words[rng() % 7])
                if (i < size)
                    b[i++] = uint8_t(ch);
        break;
    }
    case 2:
        for (size_t i = 0; i < size;) {
            const uint8_t v = uint8_t(rng() % 4);
            for (size_t n = 1 + rng() % 700; n > 0 && i < size; --n)
                b[i++] = v;
        }
        break;
    case 3: { // a 97-pixel-wide picture: flat areas, text-like specks
        const size_t row = 97 * 4;
        for (size_t i = 0; i + 4 <= size; i += 4) {
            uint32_t px = (i / row) % 13 < 9 ? 0xFF2D5F8Bu : 0xFFFFFFFFu;
            if (rng() % 23 == 0)
                px = 0xFF000000u | (rng() & 0xFFFFFF);
            else if (i >= row && rng() % 3 == 0)
                std::memcpy(&px, &b[i - row], 4);
            std::memcpy(&b[i], &px, 4);
        }
        break;
    }
    default: // geometric byte values: a few common, many rare
        for (auto& c : b) {
            int v = 0;
            while (v < 255 && rng() % 8 < 5)
                ++v;
            c = uint8_t(v);
        }
        break;
    }
    return b;
}

// LSB-first bit writer for streams made by hand.
struct BitWriter {
    Bytes bytes;
    uint32_t acc = 0;
    int n = 0;
    BitWriter() {
        bytes.push_back(0x78); // deflate, 32 KiB window
        bytes.push_back(0x9C);
    }
    void put(uint32_t v, int bits) {
        for (int i = 0; i < bits; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) {
                bytes.push_back(uint8_t(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    // A Huffman code goes out from its top bit.
    void code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; --i)
            put((c >> i) & 1u, 1);
    }
    Bytes finish(const Bytes& content) {
        if (n)
            put(0, 8 - n);
        const uint32_t a = uint32_t(adler32(1, content.data(), uInt(content.size())));
        for (int i = 3; i >= 0; --i)
            bytes.push_back(uint8_t(a >> (8 * i)));
        return bytes;
    }
};

// A final dynamic block with the given litlen and distance code lengths,
// written with a code-length code of sixteen 4-bit codes (symbols 0..15).
void dynamicHeader(BitWriter& w, const std::vector<int>& lit, const std::vector<int>& dist) {
    w.put(1, 1); // final
    w.put(2, 2); // dynamic
    w.put(uint32_t(lit.size() - 257), 5);
    w.put(uint32_t(dist.size() - 1), 5);
    w.put(19 - 4, 4);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int s : order)
        w.put(s < 16 ? 4 : 0, 3);
    for (int l : lit)
        w.code(uint32_t(l), 4);
    for (int l : dist)
        w.code(uint32_t(l), 4);
}

// Canonical code of symbol `sym` among code lengths `lens`.
uint32_t canonical(const std::vector<int>& lens, int sym) {
    uint32_t code = 0;
    for (int len = 1; len <= 15; ++len) {
        for (size_t s = 0; s < lens.size(); ++s)
            if (lens[s] == len) {
                if (int(s) == sym)
                    return code;
                ++code;
            }
        code <<= 1;
    }
    return 0;
}

InflateOutcome fast(const Bytes& in, Bytes& out, size_t capacity, size_t* produced = nullptr) {
    out.assign(capacity, 0xEE);
    return fastInflateZlib(in.data(), in.size(), out.data(), out.size(), produced);
}

} // namespace

// Every kind of content through every level, strategy, window and flush
// pattern inflates to the same bytes as zlib.
TEST(FastInflate, MatchesZlibOnStreamsOfEveryShape) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int kind = 0; kind < 5; ++kind) {
        const Bytes src = content(kind, 40000 + size_t(kind) * 3331, uint32_t(kind + 1));
        for (int level : {0, 1, 6, 9})
            for (int strategy : strategies)
                for (int windowBits : {9, 15})
                    for (size_t flushEvery : {size_t(0), size_t(777), size_t(40000)}) {
                        SCOPED_TRACE(
                            "kind " + std::to_string(kind) + " level " + std::to_string(level) +
                            " strategy " + std::to_string(strategy) + " window " +
                            std::to_string(windowBits) + " flush " + std::to_string(flushEvery));
                        const Bytes z =
                            deflateWith(src, level, windowBits, strategy, flushEvery,
                                        flushEvery == 777 ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
                        Bytes out;
                        size_t produced = 0;
                        ASSERT_EQ(fast(z, out, src.size(), &produced), InflateOutcome::Done);
                        ASSERT_EQ(produced, src.size());
                        ASSERT_TRUE(out == src);
                    }
    }
}

// Output room that ends anywhere: the bytes before it are right, nothing is
// written past it, and more room than the stream holds is no success.
TEST(FastInflate, StopsAtTheEndOfItsRoom) {
    const Bytes src = content(3, 9000, 7);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY}) {
        const Bytes z = deflateWith(src, 6, 15, strategy, 1000);
        for (size_t room : {size_t(1), size_t(17), size_t(258), size_t(275), size_t(4096),
                            src.size() - 1, src.size(), src.size() + 1}) {
            SCOPED_TRACE("room " + std::to_string(room));
            Bytes out(room + 32, 0xEE);
            size_t produced = 0;
            const InflateOutcome o =
                fastInflateZlib(z.data(), z.size(), out.data(), room, &produced);
            if (room > src.size()) {
                EXPECT_EQ(o, InflateOutcome::Done);
                EXPECT_EQ(produced, src.size());
                EXPECT_FALSE(zlibInflateExact(z.data(), z.size(), out.data(), room));
                continue;
            }
            EXPECT_EQ(o, room == src.size() ? InflateOutcome::Done : InflateOutcome::Full);
            EXPECT_EQ(produced, room);
            EXPECT_TRUE(std::equal(src.begin(), src.begin() + ptrdiff_t(room), out.begin()));
            for (size_t i = room; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xEE) << "written past the room at " << i;
        }
    }
}

// Damaged streams: whatever the inflater accepts, zlib accepts with the same
// bytes; everything else is refused (and zlibInflateExact() then follows
// zlib). Truncations at every length and single flipped bits.
TEST(FastInflate, AcceptsOnlyWhatZlibAccepts) {
    std::mt19937 rng(11);
    for (int kind : {1, 3, 4}) {
        const Bytes src = content(kind, 3000, uint32_t(kind));
        const Bytes z = deflateWith(src, 6, 15, Z_DEFAULT_STRATEGY, 700);
        std::vector<Bytes> damaged;
        for (size_t cut = 0; cut < z.size(); ++cut)
            damaged.emplace_back(z.begin(), z.begin() + ptrdiff_t(cut));
        for (int i = 0; i < 3000; ++i) {
            Bytes d = z;
            d[rng() % d.size()] ^= uint8_t(1u << (rng() % 8));
            damaged.push_back(d);
        }
        for (const Bytes& d : damaged) {
            for (size_t room : {src.size(), src.size() / 3}) {
                Bytes out;
                size_t produced = 0;
                const InflateOutcome o = fast(d, out, room, &produced);
                // Done short of the room counts as a refusal too.
                if (o == InflateOutcome::Refused || produced != room)
                    continue;
                const ZlibAnswer ref = zlibInflate(d, room);
                ASSERT_TRUE(ref.ok) << "accepted a stream zlib refuses, size " << d.size();
                ASSERT_TRUE(std::equal(ref.out.begin(), ref.out.end(), out.begin()));
            }
        }
    }
}

// Streams made by hand for the code shapes zlib's compressor never writes.
TEST(FastInflate, HandMadeCodes) {
    // litlen: 'a', 'b', end of block and length 3 with two bits each.
    std::vector<int> lit(258, 0);
    lit['a'] = lit['b'] = lit[256] = lit[257] = 2;
    const Bytes abbbb = {'a', 'b', 'b', 'b', 'b'};
    auto stream = [&](const std::vector<int>& dist, uint32_t distCode, int distLen) {
        BitWriter w;
        dynamicHeader(w, lit, dist);
        w.code(canonical(lit, 'a'), 2);
        w.code(canonical(lit, 'b'), 2);
        w.code(canonical(lit, 257), 2);
        w.code(distCode, distLen);
        w.code(canonical(lit, 256), 2);
        return w.finish(abbbb);
    };
    Bytes out;
    size_t produced = 0;

    // A single distance code of length 1 is an allowed incomplete code.
    EXPECT_EQ(fast(stream({1}, 0, 1), out, 5, &produced), InflateOutcome::Done);
    EXPECT_EQ(out, abbbb);
    // Its unused codeword is invalid.
    EXPECT_EQ(fast(stream({1}, 1, 1), out, 5), InflateOutcome::Refused);
    // Any other incomplete distance code is refused, as zlib does.
    const Bytes incomplete = stream({2}, 0, 2);
    EXPECT_EQ(fast(incomplete, out, 5), InflateOutcome::Refused);
    EXPECT_FALSE(zlibInflate(incomplete, 5).ok);
    // A distance before the start of the output.
    const Bytes far = stream({0, 0, 0, 1}, 0, 1); // distance code 3: 4 back
    EXPECT_EQ(fast(far, out, 5), InflateOutcome::Refused);
    EXPECT_FALSE(zlibInflate(far, 5).ok);

    // An over-subscribed litlen code, and one without an end-of-block code.
    {
        std::vector<int> over = lit;
        over['c'] = 2;
        BitWriter w;
        dynamicHeader(w, over, {1});
        const Bytes z = w.finish({});
        EXPECT_EQ(fast(z, out, 1), InflateOutcome::Refused);
        EXPECT_FALSE(zlibInflate(z, 1).ok);
    }
    {
        std::vector<int> noEnd = lit;
        noEnd[256] = 0;
        noEnd['c'] = 2;
        BitWriter w;
        dynamicHeader(w, noEnd, {1});
        const Bytes z = w.finish({});
        EXPECT_EQ(fast(z, out, 1), InflateOutcome::Refused);
        EXPECT_FALSE(zlibInflate(z, 1).ok);
    }
    // A fixed block using distance symbol 30, which no stream may.
    {
        BitWriter w;
        w.put(1, 1);
        w.put(1, 2);
        w.code(0x30 + 'x', 8); // literal 'x'
        w.code(1, 7);          // length 3
        w.code(30, 5);
        const Bytes z = w.finish({});
        EXPECT_EQ(fast(z, out, 5), InflateOutcome::Refused);
        EXPECT_FALSE(zlibInflate(z, 5).ok);
    }
}

TEST(FastInflate, HeaderChecksumAndDictionary) {
    const Bytes src = content(1, 5000, 3);
    const Bytes z = deflateWith(src, 6, 15, Z_DEFAULT_STRATEGY);
    Bytes out;
    Bytes bad = z;
    bad[bad.size() - 1] ^= 1; // Adler-32
    EXPECT_EQ(fast(bad, out, src.size()), InflateOutcome::Refused);
    EXPECT_FALSE(zlibInflateExact(bad.data(), bad.size(), out.data(), out.size()));
    bad = z;
    bad[1] = 0xBB; // a preset dictionary, with a valid header check
    EXPECT_EQ(fast(bad, out, src.size()), InflateOutcome::Refused);
    bad = z;
    bad[0] = 0x79; // not deflate
    EXPECT_EQ(fast(bad, out, src.size()), InflateOutcome::Refused);
    EXPECT_EQ(fast(Bytes{0x78}, out, 1), InflateOutcome::Refused);
}
