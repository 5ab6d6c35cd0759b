// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rtf_reader.h"

#include "rich_text_support.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace sc {
namespace {

// Plain text of the document: paragraphs separated by "|", line breaks as
// "/", for compact expectations.
std::string flat(const QTextDocument& doc) {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The bar goes in front of each block but the first, so a trailing empty paragraph still
        // shows: "One" followed by an empty block gives "One|".
        if (b != doc.begin())
            out += u'|';
        QString t = b.text();
        // Qt keeps a line break within a paragraph as U+2028 in the block text, so it has to be
        // mapped here to tell \line from \par.
        t.replace(QChar::LineSeparator, u'/');
        out += t;
    }
    return out.toStdString();
}

// Drops the status on purpose, so inputs that end early can still be compared by the text they
// gave. Tests that care about success or failure call readRtf themselves.
std::string textOf(const std::string& rtf) {
    QTextDocument doc;
    (void)readRtf(rtf, doc);
    return flat(doc);
}

// A run of characters that share one format. Both members are copies, so they stay valid after the
// document changes.
struct Fragment {
    std::string text;
    QTextCharFormat format;
};

// Lists the runs of all blocks in document order. Paragraph borders are not recorded, and an empty
// block has no fragment, so it adds nothing; its format must be looked up on the block itself.
std::vector<Fragment> fragments(const QTextDocument& doc) {
    std::vector<Fragment> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.push_back({it.fragment().text().toStdString(), it.fragment().charFormat()});
    return out;
}

// Reads the raw property rather than a resolved font, so a run that names no family gives an empty
// string instead of some default family.
QString family(const QTextCharFormat& f) {
    const QStringList list = f.property(QTextFormat::FontFamilies).toStringList();
    return list.isEmpty() ? QString() : list.front();
}

// The outer group is left open: a test body appended to this head supplies the closing brace. The
// three fonts differ in charset (0, 204, 128), which decides how \'xx bytes are decoded, and
// \deff0 makes Verdana the font of text that selects none.
const char* const kHead =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Verdana;}"
    "{\\f1\\fswiss\\fcharset204 Tahoma;}{\\f2\\fnil\\fcharset128 MS Gothic;}}";

TEST(RtfReader, PlainTextOfTypicalTexts) {
    struct Case {
        std::string body;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Hello world\\par}", "Hello world"},
        {"One\\par Two\\par}", "One|Two"},
        {"One\\par\\par}", "One|"},
        {"One\\line Two}", "One/Two"},
        {"A\\tab B}", "A\tB"},
        {"Caf\\'e9 \\'80}", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"\\f1 \\'cf\\'f0\\'e8}", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"\\f2 \\'82\\'a0\\'83\\'5c}", "\xE3\x81\x82\xE3\x82\xBD"},
        {"\\u8364?x}", "\xE2\x82\xAC"
                       "x"},
        {"\\uc2\\u8364 ab c}", "\xE2\x82\xAC c"},
        {"\\uc0\\u8364 x}", "\xE2\x82\xAC"
                            "x"},
        {"\\u-3913?}", "\xEF\x82\xB7"},
        {"\\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
        {"\\u8364\\'80x}", "\xE2\x82\xAC"
                           "x"},
        {"a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"a\\~b\\_c}", "a\xC2\xA0"
                       "b\xE2\x80\x91"
                       "c"},
        {"\\emdash\\bullet\\lquote\\rquote}", "\xE2\x80\x94\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99"},
        {"{\\*\\generator Writer 1.0;}Text}", "Text"},
        {"{\\*\\unknowndest {nested} stuff}Text}", "Text"},
        {"{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}Text}", "Text"},
        {"A{\\pict\\pngblip 89504e47}B}", "AB"},
        {"A{\\object\\objemb{\\*\\objdata 0102}{\\result R}}B}", "AB"},
        {"{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt Link}}}", "Link"},
        {"Line\r\nbreaks\r\nignored}", "Linebreaksignored"},
        {"A\\\nB}", "A|B"},
        {"A\\bin4 {}\\}B}", "AB"},
        {"Unclosed {\\b group", "Unclosed group"},
        {"Done} trailing", "Done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(kHead + c.body), c.expected) << c.body;
}

// The byte CF tells the code pages apart: it is U+041F in 1251 and U+00CF in 1252.
TEST(RtfReader, AnsiCodePageDecidesDefaultCharsetFonts) {
    // A font without \fcharset (or with the default charset) reads its bytes
    // in the document's code page.
    EXPECT_EQ(textOf("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf}"), "\xD0\x9F");
    EXPECT_EQ(textOf("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 Arial;}}\\f0 \\'cf}"),
              "\xD0\x9F");
    // An explicit charset wins over the document's code page.
    EXPECT_EQ(textOf("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'cf}"),
              "\xC3\x8F");
    // Font names are read in their charset too.
    QTextDocument doc;
    (void)readRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0;}}\\f0 x}", doc);
    // C0 and F0 are two Cyrillic letters in charset 204, although the document itself names no
    // code page.
    EXPECT_EQ(family(fragments(doc).at(0).format).toStdString(), "\xD0\x90\xD1\x80");
    (void)readRtf("{\\rtf1{\\fonttbl{\\f0\\fcharset0 A\\u1055\\'3fB;}}\\f0 x}", doc);
    EXPECT_EQ(family(fragments(doc).at(0).format).toStdString(), "A\xD0\x9F"
                                                                 "B");
}

TEST(RtfReader, CharacterFormats) {
    QTextDocument doc;
    // One space after a control word belongs to that word. Where two follow, as after \b0, the
    // second is text of its own, so "bold" and "it" become runs without spaces. The colour table
    // opens with an empty entry 0, which makes \cf1 red and \highlight2 blue.
    const std::string rtf = std::string(kHead) +
                            "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                            "\\f0\\fs28 plain \\b bold\\b0  \\i it\\i0  \\ul under\\ulnone  "
                            "\\strike gone\\strike0  {\\cf1 red} {\\highlight2 marked} "
                            "\\f1\\fs17 small\\plain  reset}";
    ASSERT_TRUE(readRtf(rtf, doc));
    // Runs are looked up by their exact text, so at() throws, and the test fails, if the reader
    // splits or joins them differently. The single spaces between the styles overwrite each other
    // under one key; none of them is checked.
    std::map<std::string, QTextCharFormat> byText;
    for (const Fragment& f : fragments(doc))
        byText[f.text] = f.format;

    const QTextCharFormat& plain = byText.at("plain ");
    EXPECT_EQ(family(plain), "Verdana");
    // \fs counts half points: 28 gives 14 pt, and 17 further down gives 8.5 pt.
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 14.0);
    EXPECT_EQ(plain.fontWeight(), QFont::Normal);
    EXPECT_FALSE(plain.fontItalic());
    // No brush means that no colour was given, which is not the same as black.
    EXPECT_EQ(plain.foreground().style(), Qt::NoBrush);
    EXPECT_EQ(plain.intProperty(kRtfCharsetProperty), 0);

    EXPECT_EQ(byText.at("bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(byText.at("it").fontItalic());
    EXPECT_TRUE(byText.at("under").fontUnderline());
    EXPECT_TRUE(byText.at("gone").fontStrikeOut());
    EXPECT_EQ(byText.at("red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(byText.at("marked").background().color(), QColor(0, 0, 255));
    // A highlight sets the background alone and must leave the text colour unset.
    EXPECT_EQ(byText.at("marked").foreground().style(), Qt::NoBrush);

    const QTextCharFormat& small = byText.at("small");
    EXPECT_EQ(family(small), "Tahoma");
    EXPECT_DOUBLE_EQ(small.fontPointSize(), 8.5);
    // The charset from the font table travels with the run as a custom property, since a Qt font
    // has no place for it.
    EXPECT_EQ(small.intProperty(kRtfCharsetProperty), 204);

    // \plain returns to the default font, with no size given.
    const QTextCharFormat& reset = byText.at(" reset");
    EXPECT_EQ(family(reset), "Verdana");
    EXPECT_FALSE(reset.hasProperty(QTextFormat::FontPointSize));
}

TEST(RtfReader, UnsetPropertiesStayUnset) {
    // No font table: nothing names a family, so the document default
    // applies; a colour index without table entry is automatic.
    QTextDocument doc;
    // References to a missing font or colour are not an error: the read succeeds and the property
    // is just not set.
    ASSERT_TRUE(readRtf("{\\rtf1 \\f3\\cf5 text}", doc));
    const QTextCharFormat f = fragments(doc).at(0).format;
    EXPECT_FALSE(f.hasProperty(QTextFormat::FontFamilies));
    EXPECT_FALSE(f.hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(f.foreground().style(), Qt::NoBrush);
}

TEST(RtfReader, ParagraphAlignment) {
    QTextDocument doc;
    // Alignment carries over \par until \pard resets it to left, so "Still centre" stays centred.
    // It belongs to the whole paragraph: the \qc after "Late" still centres the text before it.
    ASSERT_TRUE(readRtf(std::string(kHead) +
                            "\\pard\\qc Centre\\par Still centre\\par\\pard Left\\par"
                            "\\pard\\qr Right\\par\\pard\\qj Justified\\par\\pard Late\\qc\\par}",
                        doc));
    std::vector<Qt::Alignment> got;
    // The mask drops vertical flags, so that only the horizontal part is compared.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        got.push_back(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
    const std::vector<Qt::Alignment> expected = {Qt::AlignHCenter, Qt::AlignHCenter,
                                                 Qt::AlignLeft,    Qt::AlignRight,
                                                 Qt::AlignJustify, Qt::AlignHCenter};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(flat(doc), "Centre|Still centre|Left|Right|Justified|Late");
}

TEST(RtfReader, GroupsScopeTheirFormatting) {
    QTextDocument doc;
    ASSERT_TRUE(readRtf(std::string(kHead) + "a{\\b b{\\i c}d}e}", doc));
    std::string flags;
    for (const Fragment& f : fragments(doc))
        for (char ch : f.text)
            flags += std::string(1, ch) + (f.format.fontWeight() == QFont::Bold ? "B" : "") +
                     (f.format.fontItalic() ? "I" : "");
    EXPECT_EQ(flags, "abBcBIdBe");
}

TEST(RtfReader, EmptyParagraphKeepsItsMarkFormat) {
    QTextDocument doc;
    // \fs72 comes before the second \par and so applies to the mark of the empty paragraph. With
    // no fragment to carry it, the 36 pt can only be seen in the block's character format.
    ASSERT_TRUE(readRtf(std::string(kHead) + "A\\par\\fs72\\par B\\par}", doc));
    EXPECT_EQ(flat(doc), "A||B");
    EXPECT_DOUBLE_EQ(doc.findBlockByNumber(1).charFormat().fontPointSize(), 36.0);
}

TEST(RtfReader, NonRtfInputIsRefusedAndLeavesTheDocument) {
    QTextDocument doc;
    // Old content is put in first, since an empty document could not show whether a refused read
    // had cleared it.
    doc.setPlainText("kept");
    const Status read = readRtf("Hello {\\rtf1 x}", doc);
    EXPECT_EQ(read.kind(), ErrorKind::Malformed);
    EXPECT_FALSE(read.message().empty());
    EXPECT_EQ(doc.toPlainText().toStdString(), "kept");
    // The signature must be at the very start; even one leading space is refused.
    EXPECT_FALSE(looksLikeRtf(" {\\rtf1"));
    EXPECT_TRUE(looksLikeRtf("{\\rtf1"));
}

TEST(RtfReader, MalformedInputStopsSafelyAndKeepsWhatWasRead) {
    // The flag complete stands for two expectations: that the status is ok, and that its message
    // is empty. The text is checked in both cases, because a read that stops early keeps what it
    // had.
    struct Case {
        std::string rtf;
        bool complete;
        std::string text;
    };
    // Opens far more groups than allowed. The outer group counts towards the limit, so only
    // kMaxRtfGroupDepth - 1 of the "x" groups are entered before reading stops.
    std::string deep = "{\\rtf1 before";
    for (int i = 0; i < 1000; ++i)
        deep += "{x";
    // Starts counting at 1 for the outer group, so the nesting ends exactly at the limit, and "b"
    // at the deepest level must still be read. Groups left open at the end do not make the read
    // fail.
    std::string okDeep = "{\\rtf1 a";
    for (int i = 1; i < kMaxRtfGroupDepth; ++i)
        okDeep += "{";
    okDeep += "b";
    // A \bin length that is negative, too large for a number or beyond the end of the input stops
    // the read. Smaller damage is passed over: a \' without hex digits loses just the escape, an
    // unknown code page falls back to 1252, and control characters are dropped. The input with a
    // zero byte needs its explicit length of 13, as the string would otherwise end there, and its
    // literal is split so that "c" is not taken as part of the hex escape.
    const std::vector<Case> cases = {
        {deep, false, "before" + std::string(size_t(kMaxRtfGroupDepth) - 1, 'x')},
        {okDeep, true, "ab"},
        {"{\\rtf1 A\\bin999999 xx}", false, "A"},
        {"{\\rtf1 A\\bin-5 xx}", false, "A"},
        {"{\\rtf1 A\\bin99999999999999999999 xx}", false, "A"},
        {"{\\rtf1 A\\fs99999999999999 big\\'zz\\' \\u}", true, "Abigzz "},
        {"{\\rtf1 \\" + std::string(5000, 'a') + " x}", true, "x"},
        {"{\\rtf1 \\ansicpg99999 \\'e9}", true, "\xC3\xA9"},
        {std::string("{\\rtf1 a\0b\x01"
                     "c}",
                     13),
         true, "abc"},
        {"{\\rtf1 \\", true, ""},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        const Status read = readRtf(c.rtf, doc);
        // The excerpt is cut to 60 characters because some of these inputs run to thousands.
        EXPECT_EQ(read.ok(), c.complete) << c.rtf.substr(0, 60);
        EXPECT_EQ(read.message().empty(), c.complete);
        EXPECT_EQ(flat(doc), c.text) << c.rtf.substr(0, 60);
    }
}

// After the space that ends \bin6, the six skipped bytes are }{\b\x and the next brace closes the
// group. Parsed as RTF, the first of them would close it too early.
TEST(RtfReader, BinaryDataIsSkippedByLength) {
    // The binary bytes hold braces and backslashes that must not be parsed.
    const std::string rtf = "{\\rtf1 A{\\*\\blob\\bin6 }{\\b\\x}B\\par}";
    QTextDocument doc;
    EXPECT_TRUE(readRtf(rtf, doc));
    EXPECT_EQ(flat(doc), "AB");
}

} // namespace
} // namespace sc
