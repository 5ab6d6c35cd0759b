// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/swf_header_info.h"

#include "common/zlib_block.h"
#include "test_support.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

// The largest single allocation made while a check runs, so that a test can
// tell that a crafted header sized nothing.
namespace {
// Builds small SWF files byte by byte and checks what readSwfHeaderInfo makes of them, good and
// damaged. headerBody packs the fields, movie puts the signature and length in front, and
// readBytes writes the result to a temporary folder and reads it with the allocation watch on. The
// replaced operator new serves the whole test program, but records sizes only while g_watch is
// set.
std::atomic<bool> g_watch{false};
std::atomic<size_t> g_largest{0};
} // namespace

void* operator new(size_t size) {
    if (g_watch.load(std::memory_order_relaxed) && size > g_largest.load())
        g_largest = size;
    // malloc may return null for zero bytes, which would look like a failure here, so one byte is
    // asked for.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so it has to go back through free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace sc::reelcast {
namespace {

// Header bytes after the 8-byte signature block: a RECT of 20-bit fields
// (0, w*20, 0, h*20), the frame rate in 8.8 and the frame count.
std::vector<uint8_t> headerBody(int width, int height, uint16_t rate, uint16_t frames) {
    std::vector<uint8_t> out;
    uint64_t bits = 0;
    int count = 0;
    // Appends the low n bits of value, highest first, and emits a byte whenever eight have
    // gathered.
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++count == 8) {
                out.push_back(uint8_t(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    // The first field gives the width of the other four: 5 + 4 * 20 = 85 bits, which the padding
    // below brings to 88, or 11 bytes.
    put(20, 5);
    put(0, 20);
    put(uint32_t(width * 20), 20);
    put(0, 20);
    put(uint32_t(height * 20), 20);
    if (count)
        put(0, 8 - count);
    out.push_back(uint8_t(rate));
    out.push_back(uint8_t(rate >> 8));
    out.push_back(uint8_t(frames));
    out.push_back(uint8_t(frames >> 8));
    // Some tags' worth of bytes after the header.
    out.insert(out.end(), 200, 0x40);
    return out;
}

// The length is written as given, true or not. Only the bytes after the first eight are
// compressed, and only for 'C'.
std::vector<uint8_t> movie(char signature, const std::vector<uint8_t>& body, uint32_t length) {
    std::vector<uint8_t> out = {uint8_t(signature), 'W', 'S', 10};
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(length >> (8 * i)));
    const std::vector<uint8_t> payload =
        signature == 'C' ? zlibCompress(body.data(), body.size()) : body;
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct Read {
    bool ok;
    SwfHeaderInfo info;
    std::string error;
    size_t largest;
};

Read readBytes(const std::vector<uint8_t>& bytes) {
    test::TempDir dir;
    test::writeFile(dir / "m.swf", bytes);
    Read r{};
    // The watch covers just the read, so the buffers used to build and write the file do not
    // count.
    g_largest = 0;
    g_watch = true;
    r.ok = readSwfHeaderInfo(dir / "m.swf", r.info, &r.error);
    g_watch = false;
    r.largest = g_largest;
    return r;
}

TEST(SwfHeaderInfo, ReadsPlainAndCompressedMovies) {
    const auto body = headerBody(641, 481, 12 << 8, 120);
    for (char signature : {'F', 'C'}) {
        const Read r = readBytes(movie(signature, body, uint32_t(body.size() + 8)));
        ASSERT_TRUE(r.ok) << signature << ": " << r.error;
        EXPECT_EQ(r.info.width, 641);
        EXPECT_EQ(r.info.height, 481);
        EXPECT_EQ(r.info.fps, 12);
        EXPECT_EQ(r.info.frameCount, 120);
    }
}

TEST(SwfHeaderInfo, TheRateIsTheHighByteAndZeroMeansThirty) {
    const auto half = headerBody(100, 100, 0x0C80, 1); // 12.5 frames a second
    EXPECT_EQ(readBytes(movie('F', half, 300)).info.fps, 12);
    // 0x0080 is half a frame a second; its high byte is 0, so the default of 30 applies.
    const auto none = headerBody(100, 100, 0x0080, 1);
    EXPECT_EQ(readBytes(movie('F', none, 300)).info.fps, 30);
}

TEST(SwfHeaderInfo, ACompressedLengthFieldSizesNothing) {
    const auto body = headerBody(320, 240, 30 << 8, 10);
    // The field claims nearly 4 GiB; the read must succeed with no single allocation reaching 1
    // MiB.
    const Read r = readBytes(movie('C', body, 0xFFFFFFF0u));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.info.width, 320);
    EXPECT_LT(r.largest, size_t(1) << 20) << "a buffer was sized by the header";
}

TEST(SwfHeaderInfo, CraftedAndGarbageHeadersAreRefused) {
    const auto body = headerBody(320, 240, 30 << 8, 10);
    std::vector<uint8_t> damaged = movie('C', body, 0xFFFFFFF0u);
    // Eight header bytes and three of the stream remain.
    damaged.resize(11); // the zlib stream ends after its first bytes
    std::vector<uint8_t> garbage = movie('C', body, 1000);
    // The signature stays, so the bytes are still taken for a compressed movie. They start 0x28
    // 0x4D, which fails zlib's header check: 0x284D is no multiple of 31.
    for (size_t i = 8; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37);
    // In the cut rectangle, 0xFF announces 31-bit fields, 5 + 4 * 31 = 129 bits, where only 8
    // follow the signature block.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short", {'F', 'W', 'S'}},
        {"text", std::vector<uint8_t>(64, 'x')},
        {"lzma", movie('Z', body, 300)},
        {"fws cut in its rectangle", std::vector<uint8_t>{'F', 'W', 'S', 10, 0, 0, 0, 0, 0xFF}},
        {"cws cut", damaged},
        {"cws garbage", garbage},
        {"no area", movie('F', headerBody(0, 240, 30 << 8, 1), 300)},
        {"too large", movie('F', headerBody(20000, 240, 30 << 8, 1), 300)},
    };
    for (const auto& c : cases) {
        const Read r = readBytes(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
        EXPECT_LT(r.largest, size_t(1) << 20) << c.name;
    }
    // Called without the error argument, a missing file still just returns false.
    SwfHeaderInfo info;
    EXPECT_FALSE(readSwfHeaderInfo("/nonexistent/movie.swf", info));
}

} // namespace
} // namespace sc::reelcast
