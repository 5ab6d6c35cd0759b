// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/metadata_text.h"

#include <gtest/gtest.h>

namespace sc::uplinker {
namespace {

// Checks that markup characters, tabs and line breaks each turn into one space, and that the ends
// are trimmed before that, so the closing ">" still leaves a space at the end of the text.
TEST(MetadataText, MarkupCharactersAndLineBreaksBecomeSpaces) {
    EXPECT_EQ(replaceMarkupChars("a&b<c>d'e\"f\tg\nh\ri"), "a b c d e f g h i");
    EXPECT_EQ(cleanMetadataText("  First line\r\nsecond <b>line</b>  "),
              "First line  second  b line /b ");
    EXPECT_EQ(cleanMetadataText(QString::fromUtf8("  Grüße  ")), QString::fromUtf8("Grüße"));
}

// Each word is trimmed after its markup is replaced, then kept by length: the 31-character one
// goes, the 30-character one stays. When none is left the list becomes "demo".
TEST(MetadataText, KeywordsKeepWordsOfThreeToThirtyCharacters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a, web, video", "web,video"},
        {"ab, cd,e", "demo"},
        {"", "demo"},
        {" tutorial ,  how to , <b>bold</b> ", "tutorial,how to,b bold /b"},
        {"abcdefghijklmnopqrstuvwxyz12345,ok!,abcdefghijklmnopqrstuvwxyz1234",
         "ok!,abcdefghijklmnopqrstuvwxyz1234"},
        {"x,,y,,zzz", "zzz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanKeywords(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    // Characters, not bytes, are counted.
    EXPECT_EQ(cleanKeywords(QString::fromUtf8("äöü")), QString::fromUtf8("äöü"));
}

} // namespace
} // namespace sc::uplinker
