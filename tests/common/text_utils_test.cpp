// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_utils.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

using namespace sc;

TEST(TextUtils, FormatFrameTime) {
    // Frames run at 30 a second and the milliseconds are cut off, not rounded: 1799 frames are
    // 59.9667 s and show as 59.966. Minutes never turn into hours, so the field grows beyond two
    // digits.
    struct Case {
        int64_t frame;
        const char* text;
    } cases[] = {
        {0, "00:00.000"},
        {1, "00:00.033"},
        {45, "00:01.500"},
        {1799, "00:59.966"},
        {1800, "01:00.000"},
        {179999, "99:59.966"},
        {180000, "100:00.000"},
        // Beyond the 32-bit range of frame x 1000 (about 20 hours).
        {3000000, "1666:40.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFrameTime(c.frame), c.text) << c.frame;
}

TEST(TextUtils, ComputeTextDuration) {
    std::string thousandWords;
    for (int i = 0; i < 1000; ++i)
        thousandWords += "word ";
    // Frames are words x 1800 / wpm, kept within 15 to 300. Two words at 120 give 30; one word at
    // 200 would give 9 and is raised to 15; a thousand at 100 would give 18000 and is cut to 300.
    // Runs of spaces count as one gap. Text without words gets the minimum even when the rate is
    // 0.
    struct Case {
        std::string text;
        int wpm;
        int frames;
    } cases[] = {
        {"one two", 120, 30}, {"one", 200, 15},     {"", 200, 15},
        {"x", 1, 15}, // a single character counts no word
        {"a  b   c", 60, 90}, {"   a b  ", 60, 60}, {thousandWords, 100, 300},
        {"one two", 0, 300}, // no rate: as slow as allowed
        {"", 0, 15},          {"one two", -5, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeTextDuration(c.text, c.wpm), c.frames) << c.text << " @" << c.wpm;
}

TEST(TextUtils, SpacesAndTrimming) {
    EXPECT_FALSE(hasNonSpaceText(""));
    EXPECT_FALSE(hasNonSpaceText("   "));
    EXPECT_TRUE(hasNonSpaceText("  a "));

    // Only the ends are trimmed, and a text made up of nothing but that character becomes empty.
    EXPECT_EQ(trimChar("xxxx", 'x'), "");
    EXPECT_EQ(trimChar("xaxbx", 'x'), "axb");
    EXPECT_EQ(trimChar("\"quoted\"", '"'), "quoted");
    // The character is given as a code point, so both of its UTF-8 bytes have to go together.
    EXPECT_EQ(trimChar("\xC3\xA9"
                       "a\xC3\xA9",
                       U'\u00E9'),
              "a");
}

TEST(TextUtils, LowerAsciiKeepsOtherBytes) {
    // The characters @ [ ` { sit directly beside the two letter ranges, so a limit that is off by
    // one would change one of them.
    struct Case {
        const char* text;
        const char* lower;
    } cases[] = {
        {"", ""},
        {"AZaz@[`{09", "azaz@[`{09"},
        {"Classic Round", "classic round"},
        // Only A..Z change: the bytes of UTF-8 letters stay as they are.
        {"\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9"},
        {"\xC0\xDE", "\xC0\xDE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lowerAscii(c.text), c.lower) << c.text;
        EXPECT_TRUE(equalsIgnoringAsciiCase(c.text, c.lower)) << c.text;
    }
    // The shorter text is a prefix of the longer one, so the lengths must count too.
    EXPECT_FALSE(equalsIgnoringAsciiCase("Rectangle", "rectangles"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
    // These two differ by 0x20, just like an upper and lower case letter, so comparing with that
    // bit ignored would wrongly match them.
    EXPECT_FALSE(equalsIgnoringAsciiCase("[", "{"));
}

TEST(TextUtils, EllipsizeMiddle) {
    // Ten pixels a character.
    const TextWidthFunction width = [](const std::string& s) {
        // Counts code points, not bytes, so an accented letter is as wide as a plain one.
        return int(QString::fromStdString(s).toUcs4().size()) * 10;
    };
    // A text exactly as wide as the limit is left alone.
    EXPECT_EQ(ellipsizeMiddle("short", 50, width), "short");
    // The dots count towards the width: seven characters fit into 70, four of them from the text.
    // With room for five, the extra one goes to the front part.
    EXPECT_EQ(ellipsizeMiddle("abcdefghij", 70, width), "ab...ij");
    EXPECT_EQ(ellipsizeMiddle("abcdefghij", 80, width), "abc...ij");
    // Even with no room at all, the first character and the dots remain.
    EXPECT_EQ(ellipsizeMiddle("ab", 0, width), "a...");
    // Whole characters are removed, never parts of one.
    EXPECT_EQ(ellipsizeMiddle("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 50, width),
              "\xC3\xA9...\xC3\xA9");
}

TEST(TextUtils, Md5Hex) {
    // Empty input has a digest as well; the result is 32 lower-case hex digits.
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(TextUtils, EndActionNames) {
    // The position in this list is the action's number, so the order is part of what is tested.
    const char* names[] = {"None",        "Continue",    "Go To Scene", "Go To Movie", "Go To URL",
                           "Send E-Mail", "Close Movie", "Run EXE",     "JavaScript"};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(getEndActionName(i), names[i]);
    // Numbers on either side of 0 to 8 give an empty name instead of reading outside the list.
    EXPECT_EQ(getEndActionName(-1), "");
    EXPECT_EQ(getEndActionName(9), "");
}

TEST(TextUtils, AnsiToWideByCodePage) {
    // The expected text is UTF-8, whatever the code page of the input bytes.
    struct Case {
        const char* bytes;
        int codePage;
        const char* utf8;
    } cases[] = {
        {"\x80", 1252, "\xE2\x82\xAC"},     // euro sign
        {"\xE4", 1251, "\xD0\xB4"},         // Cyrillic de
        {"\x82\xA0", 932, "\xE3\x81\x82"},  // Hiragana a
        {"A", 42, "\xEF\x81\x81"},          // U+F041
        {"\x80", 12345, "\xE2\x82\xAC"},    // unknown: read as 1252
        {"a\x81z", 1252, "a\xEF\xBF\xBDz"}, // undefined byte
        {"a\xEC", 1258, "\xC3\xA1"},        // a + combining acute, precomposed
    };
    for (const Case& c : cases)
        EXPECT_EQ(ansiToWideByCodePage(c.bytes, c.codePage), c.utf8) << c.codePage;
}

TEST(TextUtils, HelpPageUrl) {
    const char* en = "https://help.example/en/?pageid=";
    const char* fr = "https://help.example/fr/?pageid=";
    // The language picks one of the two base addresses, and the page name is appended to it.
    EXPECT_EQ(helpPageUrl("export", "english", en, fr), "https://help.example/en/?pageid=export");
    EXPECT_EQ(helpPageUrl("movie", "french", en, fr), "https://help.example/fr/?pageid=movie");
    // The name is percent-encoded, because a bare & or = would split it into further query
    // parameters.
    EXPECT_EQ(helpPageUrl("a b&c=d", "english", en, fr),
              "https://help.example/en/?pageid=a%20b%26c%3Dd");
}
