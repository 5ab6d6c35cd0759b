// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/dictionary.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks how dictionary text is parsed, looked up and loaded from files. A line becomes an entry
// when its first equals sign has text on both sides; blanks are kept and a trailing carriage
// return is dropped. Lookups by translate() and translatePhrase() work on the entries the last
// load left, so each load starts afresh, even one that fails.
TEST(Dictionary, LinesCountOnlyWithAnEqualsSignInside) {
    struct Case {
        const char* line;
        bool counts;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"Classic=Klassisch", true, "Classic", "Klassisch"},
        {"=starts with equals", false, "", ""},
        {"ends with equals=", false, "", ""},
        {"no sign at all", false, "", ""},
        {"a=b=c", true, "a", "b=c"},
        {" spaced = both ", true, " spaced ", " both "},
        {"x=y\r", true, "x", "y"},
        {"", false, "", ""},
        {"=", false, "", ""},
        {"k==", true, "k", "="},
    };
    for (const Case& c : cases) {
        // A new dictionary for each line keeps the count at exactly 0 or 1.
        TDictionary d;
        d.loadFromText(QString::fromUtf8(c.line));
        ASSERT_EQ(d.count(), c.counts ? 1 : 0) << c.line;
        if (c.counts) {
            EXPECT_EQ(d.keys().first(), QString::fromUtf8(c.key)) << c.line;
            EXPECT_EQ(d.values().first(), QString::fromUtf8(c.value)) << c.line;
        }
    }
}

TEST(Dictionary, TranslateIgnoresCaseAndTheFirstDuplicateWins) {
    TDictionary d;
    d.loadFromText(QStringLiteral("HELLO=Bonjour\nhello=Salut\nWorld=Monde\n"));
    // Both spellings of hello stay as entries; the duplicate only loses at lookup.
    EXPECT_EQ(d.count(), 3);
    EXPECT_EQ(d.translate(QStringLiteral("hello")), QStringLiteral("Bonjour"));
    EXPECT_EQ(d.translate(QStringLiteral("hElLo")), QStringLiteral("Bonjour"));
    EXPECT_EQ(d.translate(QStringLiteral("world")), QStringLiteral("Monde"));
    // Without an entry the text comes back unchanged.
    EXPECT_EQ(d.translate(QStringLiteral("Skin 01")), QStringLiteral("Skin 01"));
    EXPECT_EQ(d.translate(QString()), QString());
}

TEST(Dictionary, PhrasesTranslateWholeOrWordByWord) {
    TDictionary d;
    d.loadFromText(QStringLiteral("red=rouge\nballoon=bulle\nred big balloon=grosse bulle rouge\n"
                                  "blue=bleu\n"));
    struct Case {
        const char* phrase;
        const char* expected;
    };
    // "blue big balloon" has no entry of its own, so its words are looked up one by one, and
    // "big", having none, stays.
    const Case cases[] = {
        // The whole phrase wins.
        {"red big balloon", "grosse bulle rouge"},
        // First and last words replaced, the middle one kept.
        {"blue big balloon", "bleu big bulle"},
        // Every blank is kept, also two in a row and one at the end.
        {"red  balloon", "rouge  bulle"},
        {"red ", "rouge "},
        {" red", " rouge"},
        {"nothing here", "nothing here"},
        {"", ""},
        {" ", " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.translatePhrase(QString::fromUtf8(c.phrase)), QString::fromUtf8(c.expected))
            << '"' << c.phrase << '"';
}

TEST(Dictionary, MissingFileLeavesItEmptyAndAFileReplacesTheEntries) {
    test::TempDir dir;
    TDictionary d;
    d.loadFromText(QStringLiteral("a=b"));
    // The file does not exist yet. The failed load still drops the entry a=b, so "a" then
    // translates to itself.
    EXPECT_FALSE(d.loadFromFile(dir / "dictionary.txt"));
    EXPECT_EQ(d.count(), 0);
    EXPECT_EQ(d.translate(QStringLiteral("a")), QStringLiteral("a"));

    // 8-bit text of the stored code page and UTF-8 both read.
    test::writeFile(dir / "dictionary.txt",
                    {'C', 'a', 'f', 'e', '=', 'C', 'a', 'f', 0xE9, '\r', '\n', 'x', '=', 'y'});
    // The byte 0xE9 followed by a line end is not valid UTF-8, so the file is read as 8-bit text.
    // The last line counts without a line end.
    ASSERT_TRUE(d.loadFromFile(dir / "dictionary.txt"));
    EXPECT_EQ(d.count(), 2);
    EXPECT_EQ(d.translate(QStringLiteral("cafe")), QString::fromUtf8("Caf\u00e9"));
    test::writeFile(dir / "dictionary.txt", {'n', '=', 0xC3, 0xA9});
    ASSERT_TRUE(d.loadFromFile(dir / "dictionary.txt"));
    // The bytes 0xC3 0xA9 are valid UTF-8 and must give one character, not two. The capital N also
    // finds the lower-case key.
    EXPECT_EQ(d.translate(QStringLiteral("N")), QString::fromUtf8("\u00e9"));
}

} // namespace
} // namespace sc
