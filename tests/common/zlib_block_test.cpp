// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/zlib_block.h"

#include <gtest/gtest.h>

using namespace sc;

// Round-trips bytes through zlibCompress and zlibInflateExact, which reports success when the
// stream yields exactly the requested number of bytes, and checks that oversized requests,
// truncated streams and input that is not zlib data return false.
TEST(ZlibBlock, RoundTripAndExactSize) {
    std::vector<uint8_t> src(1000);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 7);
    auto z = zlibCompress(src.data(), src.size());
    ASSERT_FALSE(z.empty());
    std::vector<uint8_t> out(1000);
    EXPECT_TRUE(zlibInflateExact(z.data(), z.size(), out.data(), out.size()));
    EXPECT_EQ(out, src);
    // asking for more than the stream holds fails without overrunning
    std::vector<uint8_t> big(1001);
    EXPECT_FALSE(zlibInflateExact(z.data(), z.size(), big.data(), big.size()));
    // a truncated stream fails
    EXPECT_FALSE(zlibInflateExact(z.data(), z.size() / 2, out.data(), out.size()));
}

TEST(ZlibBlock, EmptyStreamAndGarbage) {
    auto z = zlibCompress(nullptr, 0);
    ASSERT_FALSE(z.empty());
    // Compressing nothing still gives a non-empty stream, because zlib writes a header and a
    // checksum, and that stream inflates into a null buffer of size 0.
    EXPECT_TRUE(zlibInflateExact(z.data(), z.size(), nullptr, 0));
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    uint8_t out[4];
    EXPECT_FALSE(zlibInflateExact(junk, sizeof junk, out, sizeof out));
    EXPECT_FALSE(zlibInflateExact(junk, sizeof junk, nullptr, 0));
}
