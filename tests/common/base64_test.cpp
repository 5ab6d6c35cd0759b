// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base64.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sc;

namespace {
// Copies the characters into the byte vector that encodeBase64 takes and decodeBase64 is compared
// with, so both directions can be checked with ==. An empty view gives an empty vector.
std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}
} // namespace

TEST(Base64, EncodesRfcVectors) {
    const struct {
        const char* plain;
        const char* coded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"abc", "YWJj"},
                 {"ab", "YWI="},
                 {"a", "YQ=="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(encodeBase64(bytes(c.plain)), c.coded);
        // The calculated length counts the padding: "fo" is 2 bytes but "Zm8=" is 4 characters.
        EXPECT_EQ(calcBase64EncodedLength(std::strlen(c.plain)), std::strlen(c.coded));
        // The empty row is checked for encoding only, because the decoder treats empty text as a
        // failure; InvalidTextDecodesToNothing pins that down.
        if (*c.plain) {
            EXPECT_EQ(decodeBase64(c.coded), bytes(c.plain));
            EXPECT_EQ(calcBase64DecodedLength(c.coded), std::strlen(c.plain));
        }
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    // 256 bytes are 85 groups of three plus one left-over byte, so the padded ending is exercised
    // as well.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    const std::string text = encodeBase64(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(decodeBase64(text), all);
}

TEST(Base64, InvalidTextDecodesToNothing) {
    for (const char* bad : {"", "YQ=", "YWJjZ", "YW Jj", "YWJj\nYWJj", "YQ==YWJj", "Y===", "YQ=A",
                            "====", "YW-j", "YW_j", "YWJ\xC3"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(decodeBase64(bad).empty());
        // 16 bytes are more than any row could decode to, so a false result comes from the text
        // and not from lack of room.
        uint8_t out[16];
        EXPECT_FALSE(decodeBase64Buffer(bad, out, sizeof out));
    }
}

TEST(Base64, BufferDecoderChecksRoom) {
    uint8_t out[3] = {};
    size_t n = 0;
    // "YWJj" stands for three bytes, so a room of 2 is refused. "YWI=" yields two, and n reports
    // that count rather than the room offered.
    EXPECT_FALSE(decodeBase64Buffer("YWJj", out, 2, &n));
    ASSERT_TRUE(decodeBase64Buffer("YWI=", out, 3, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    // Exactly four characters, with no place for a terminator, hence the explicit length when the
    // string is built below.
    char text[4];
    encodeBase64Buffer("a", 1, text);
    EXPECT_EQ(std::string(text, 4), "YQ==");
}
