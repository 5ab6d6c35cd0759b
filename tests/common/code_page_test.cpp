// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/code_page.h"

#include <gtest/gtest.h>

using namespace sc;

TEST(CodePage, Cp1252RoundTrip) {
    bool lossy = true;
    // e-acute, euro sign, left double quote
    std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C";
    std::string stored = toStoredText(utf8, &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(stored, std::string("caf\xE9 \x80 \x93"));
    EXPECT_EQ(fromStoredText(stored), utf8);
}

TEST(CodePage, UnrepresentableIsReported) {
    bool lossy = false;
    // Cyrillic "da" is not in CP1252
    EXPECT_EQ(toStoredText("a\xD0\xB4\xD0\xB0z", &lossy), "a??z");
    EXPECT_TRUE(lossy);
    // invalid UTF-8
    EXPECT_EQ(toStoredText("x\xFFy", &lossy), "x?y");
    EXPECT_TRUE(lossy);
}

TEST(CodePage, UndefinedByteBecomesReplacement) {
    // 0x81 is undefined in CP1252
    EXPECT_EQ(fromStoredText("a\x81"), "a\xEF\xBF\xBD");
}

TEST(CodePage, OtherCodePage) {
    setStoredCodePage("CP1251");
    bool lossy = true;
    EXPECT_EQ(toStoredText("\xD0\xB4", &lossy), "\xE4");
    EXPECT_FALSE(lossy);
    EXPECT_EQ(fromStoredText("\xE4"), "\xD0\xB4");
    setStoredCodePage("CP1252");
}
