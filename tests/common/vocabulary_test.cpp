// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vocabulary.h"

#include <gtest/gtest.h>
#include <set>

using namespace sc;

// Entries are looked up by fixed index here, so inserting or moving one in the middle of a table
// breaks these checks even when the new entry itself is right.
TEST(Vocabulary, TablesHaveTheirEntriesInOrder) {
    ASSERT_EQ(kMovieSizePresets.size(), 7u);
    EXPECT_STREQ(kMovieSizePresets[0].caption, "960 x 600 - Web");
    EXPECT_EQ(kMovieSizePresets[4].width, 960);
    EXPECT_EQ(kMovieSizePresets[4].height, 640);
    EXPECT_STREQ(kMovieSizePresets[6].caption, "1280 x 720 - HD");
    // every caption starts with its own size
    for (const MovieSizePreset& p : kMovieSizePresets)
        EXPECT_EQ(std::string(p.caption).rfind(
                      std::to_string(p.width) + " x " + std::to_string(p.height) + " - ", 0),
                  0u)
            << p.caption;

    ASSERT_EQ(kKeyNameTable.size(), 55u);
    // insert reports false for a code already present, so a key code listed twice fails with the
    // name of its second entry.
    std::set<uint16_t> codes;
    for (const KeyName& k : kKeyNameTable)
        EXPECT_TRUE(codes.insert(k.code).second) << k.name;
    EXPECT_STREQ(kKeyNameTable[23].name, "F24");
    // Function keys have consecutive codes from 0x70, so F24 is 0x70 + 23 = 0x87.
    EXPECT_EQ(kKeyNameTable[23].code, 0x87);
    EXPECT_STREQ(kKeyNameTable[54].name, "PAUSE");

    ASSERT_EQ(kCharSetTable.size(), 19u);
    EXPECT_STREQ(kCharSetTable[0].name, "ANSI_CHARSET");
    EXPECT_STREQ(kCharSetTable[18].name, "BALTIC_CHARSET");
}

// Charsets without a code page of their own fall back to 1252, as the unassigned values 200 and 3
// show.
TEST(Vocabulary, CharsetToCodePage) {
    struct Case {
        uint16_t charset, codePage;
    } cases[] = {{0, 1252},   {1, 1252},   {2, 42},     {128, 932},  {129, 949},
                 {136, 950},  {130, 1252}, {177, 1255}, {222, 874},  {238, 1250},
                 {204, 1251}, {186, 1257}, {255, 1252}, {200, 1252}, {3, 1252}};
    for (const Case& c : cases)
        EXPECT_EQ(charsetToCodePage(c.charset), c.codePage) << c.charset;
}

// The codes sit on both sides of the range ends: 0x2F and 0x3A around the digits, 0x40 and 0x5B
// around the letters, and 0x88 just after F24.
TEST(Vocabulary, IsNamedKey) {
    struct Case {
        int code;
        bool named;
    } cases[] = {{0x30, true},  {0x39, true},  {0x41, true},  {0x5A, true},  {0x2F, false},
                 {0x3A, false}, {0x40, false}, {0x5B, false}, {0x70, true},  {0x87, true},
                 {0x88, false}, {0x13, true},  {0x0D, true},  {0x2A, false}, {0x2C, true},
                 {0x60, true},  {0x6F, true},  {0x00, false}, {0xFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(isNamedKey(c.code), c.named) << std::hex << c.code;
}

// Modifiers appear in the fixed order CTRL, SHIFT, ALT, whatever order the flags were combined in,
// and the key name comes last. 0x74 is the fifth code from 0x70 and so reads F5. The numeric pad's
// 7 gives the same text as the plain digit. With an unnamed key the separator after the last
// modifier remains.
TEST(Vocabulary, ShortCutToDisplayText) {
    struct Case {
        TShortCut shortCut;
        const char* text;
    } cases[] = {
        {TShortCut(kScCtrl | kScShift | 0x74), "CTRL + SHIFT + F5"},
        {TShortCut(kScAlt | 'A'), "ALT + A"},
        {TShortCut('7'), "7"},
        {TShortCut(0x67), "7"}, // numeric pad
        {TShortCut(kScShift | 0x0D), "SHIFT + RETURN"},
        {TShortCut(kScCtrl | kScShift | kScAlt | 0x6D), "CTRL + SHIFT + ALT + SUBSTRACT"},
        {TShortCut(kScCtrl | 0x2A), "CTRL + "}, // unnamed key: modifiers only
        {TShortCut(kScAlt | kScCtrl | 0x2C), "CTRL + ALT + PRINT SCREEN"},
        {TShortCut(0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortCutToDisplayText(c.shortCut), c.text) << std::hex << c.shortCut;
}
