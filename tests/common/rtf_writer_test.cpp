// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rtf_writer.h"

#include "common/rtf_reader.h"
#include "rich_text_support.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sc {
namespace {

// The document as runs of equal look ("text[look]") and paragraph marks
// ("#alignment"), with unset properties taken from the default font.
std::vector<std::string> looksOf(const QTextDocument& doc) {
    // The writer spells out the default font for text that names none, so a document read back has
    // properties set where the original had none. Filling the gaps from the default font makes the
    // two compare equal.
    const QFont d = doc.defaultFont();
    std::vector<std::string> out;
    std::string lastLook;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QStringList fam = f.property(QTextFormat::FontFamilies).toStringList();
            QString look = fam.isEmpty() ? d.family() : fam.front();
            look += QString(",%1").arg(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                                                 : d.pointSizeF());
            // RTF bold is only on or off, so weights from DemiBold upwards count as bold.
            look += f.fontWeight() >= QFont::DemiBold ? ",b" : ",";
            look += f.fontItalic() ? ",i" : ",";
            look += f.fontUnderline() ? ",u" : ",";
            look += f.fontStrikeOut() ? ",s" : ",";
            // An unset colour gets a word of its own, which keeps it apart from an explicit black,
            // "#000000".
            look += "," + (f.foreground().style() == Qt::NoBrush ? QString("auto")
                                                                 : f.foreground().color().name());
            look += "," + (f.background().style() == Qt::NoBrush ? QString("none")
                                                                 : f.background().color().name());
            // An unset property reads as 0, so a run without a charset equals one with charset 0.
            look += QString(",%1").arg(f.intProperty(kRtfCharsetProperty));
            const std::string l = look.toStdString();
            const std::string text = it.fragment().text().toStdString();
            // Neighbouring fragments with the same look are joined, because their division need
            // not survive the trip: "c" after "ab[L]" gives "abc[L]". An entry that starts with
            // "#" ends a paragraph, and runs are not joined across it.
            if (!out.empty() && l == lastLook && out.back().front() != '#')
                out.back().insert(out.back().find('['), text);
            else
                out.push_back(text + "[" + l + "]");
            lastLook = l;
        }
        // Written for empty blocks too, so a lost or added empty paragraph shows up in the
        // comparison.
        out.push_back("#" +
                      std::to_string(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask)));
    }
    return out;
}

// Reads the written RTF back and expects the same document, the same bytes
// when written again, and the same text and styles read by unrtf.
void expectRoundTrip(const QTextDocument& original, const std::string& name) {
    // Qt needs a QGuiApplication before fonts can be used.
    test::ensureGuiApplication();
    const std::string rtf = writeRtf(original);
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // the comparison. A failing ASSERT leaves only this helper, and the calling test goes on.
    for (char c : rtf)
        ASSERT_LT(uint8_t(c), 0x80) << "output must be 7-bit: " << rtf;
    QTextDocument back;
    // looksOf() fills gaps from each document's own default font, so both must have the same one.
    back.setDefaultFont(original.defaultFont());
    ASSERT_TRUE(readRtf(rtf, back)) << rtf;
    EXPECT_EQ(looksOf(back), looksOf(original)) << rtf;
    // Writing again can reveal differences that looksOf() does not record, such as the character
    // format of an empty paragraph.
    EXPECT_EQ(writeRtf(back), rtf);
    test::expectUnrtfAgrees(rtf, original, name);
}

// Builds a format with family, size, weight and slant set. A colour left at its default is invalid
// and sets no brush, so the run counts as "auto" or "none" instead of black.
QTextCharFormat look(const char* family, double points, bool bold, bool italic,
                     QColor fore = QColor(), QColor back = QColor()) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QString::fromLatin1(family)});
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    if (fore.isValid())
        f.setForeground(fore);
    if (back.isValid())
        f.setBackground(back);
    return f;
}

TEST(RtfWriter, RoundTripOfReadTexts) {
    // The name marks the case in failure output and is also handed on to the unrtf comparison.
    struct Case {
        const char* name;
        std::string rtf;
    };
    // Ends inside the outer group, which each case closes. Colour 1 is red and colour 2 green;
    // entry 0 is the empty, automatic one.
    const std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 "
                             "Verdana;}{\\f1\\fnil\\fcharset204 Tahoma;}}"
                             "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}";
    const std::vector<Case> cases = {
        {"rtf_roundtrip_styles",
         head + "\\pard\\qc\\f0\\fs28 Plain \\b bold \\i both\\b0  italic\\i0  \\ul under\\ulnone "
                "\\strike struck\\strike0\\par\\pard\\qr\\cf1 red \\highlight2 on green\\par}"},
        {"rtf_roundtrip_charsets",
         head + "\\f0 Caf\\'e9 \\'80 \\u8212? \\f1\\fs20 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 "
                "\\u26085?\\u26412?\\par}"},
        {"rtf_roundtrip_paragraphs",
         head + "\\f0 One\\line two\\par\\par\\pard\\qj Three\\tab four\\par\\fs48\\par}"},
        {"rtf_roundtrip_escapes", head + "\\f0 a\\{b\\}c\\\\d \\~e\\par}"},
    };
    for (const Case& c : cases) {
        // The checks fail inside expectRoundTrip(), where the line number alone would not tell
        // which case was running.
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(c.rtf, doc));
        expectRoundTrip(doc, c.name);
    }
}

TEST(RtfWriter, RoundTripOfBuiltDocument) {
    test::ensureGuiApplication();
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("Title ", look("Arial", 20, true, false, QColor(0, 0, 160)));
    c.insertText("and more", look("Arial", 20, false, true));
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    // Centres the first paragraph only; the next block is given a fresh format, as it would
    // otherwise inherit the centring.
    c.setBlockFormat(centre);
    c.insertBlock(QTextBlockFormat());
    // One run with characters of several scripts and no charset, including one that needs a
    // surrogate pair. The size of 9.5 pt is 19 half points, so RTF can hold it exactly. The
    // literal is split before "e", which would otherwise extend the hex escape.
    c.insertText(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                   "e, \xD0\x9F\xD1\x80\xD0\xB8, "
                                   "\xE6\x97\xA5\xE6\x9C\xAC, \xF0\x9F\x98\x80"),
                 look("Tahoma", 9.5, false, false, QColor(), QColor(255, 255, 0)));
    // The empty character format stops the new paragraph from taking over Tahoma and the yellow
    // background.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText("Unset look takes the default font", QTextCharFormat());
    expectRoundTrip(doc, "rtf_roundtrip_built");
}

TEST(RtfWriter, CharactersOutsideTheFontCodePageBecomeUnicode) {
    test::ensureGuiApplication();
    struct Case {
        const char* text;
        int charset; // -1: none set
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"\xC3\xA9", 0, "\\'e9"},
        {"\xE2\x82\xAC", -1, "\\'80"},
        {"\xD0\x9F", 0, "\\u1055\\'3f"},
        {"\xD0\x9F", 204, "\\'cf"},
        {"\xE3\x81\x82", 128, "\\'82\\'a0"},
        {"\xE3\x81\x82", 0, "\\u12354\\'3f"},
        {"\xF0\x9F\x98\x80", 0, "\\u-10179\\'3f\\u-8704\\'3f"},
        {"\xEF\x82\xB7", 2, "\\'b7"},
        {"A", 2, "\\u65\\'3f"}, // plain letters of a symbol font are its own characters
        {"{\\}", 0, "\\{\\\\\\}"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        QTextCharFormat f;
        if (c.charset >= 0)
            f.setProperty(kRtfCharsetProperty, c.charset);
        QTextCursor(&doc).insertText(QString::fromUtf8(c.text), f);
        const std::string rtf = writeRtf(doc);
        EXPECT_NE(rtf.find(c.expected), std::string::npos) << c.expected << " in " << rtf;
        QTextDocument back;
        (void)readRtf(rtf, back);
        // Whatever form was chosen, the reader must get the same characters back, with no fallback
        // left in the text.
        EXPECT_EQ(back.toPlainText().toStdString(), c.text) << rtf;
    }
}

TEST(RtfWriter, HeadTablesAndDefaults) {
    test::ensureGuiApplication();
    QTextDocument doc;
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    QTextCursor(&doc).insertText("x");
    const std::string rtf = writeRtf(doc);
    // rfind with position 0 can only match at the start, which makes this a prefix test; the
    // tables must come in exactly this order.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 "
                        "Verdana;}}",
                        0),
              0u)
        << rtf;
    // Text without a format gets the document's default font written out: 10.5 pt becomes \fs21.
    EXPECT_NE(rtf.find("\\f0\\fs21 x\\par"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("colortbl"), std::string::npos) << "no colours used";
    EXPECT_EQ(rtf.back(), '}');

    // An empty document is one empty paragraph and reads back empty.
    QTextDocument empty;
    QTextDocument back;
    // Filled first, so that an empty result proves that reading replaced the content.
    back.setPlainText("old");
    ASSERT_TRUE(readRtf(writeRtf(empty), back));
    EXPECT_TRUE(back.isEmpty());
}

TEST(RtfWriter, RangeWritesOnlyItsCharacters) {
    test::ensureGuiApplication();
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("Hello ");
    c.insertText("bold", look("Arial", 12, true, false));
    c.insertBlock();
    c.insertText("Next line");
    struct Case {
        int from, to;
        const char* text;
    };
    // Positions count a paragraph break as one character and the end is exclusive: "bold" takes 6
    // to 9, the break 10, and "Next line" starts at 11, so 8 to 14 gives "ld", the break and
    // "Nex". Limits outside the document are cut to it, and an empty range still gives RTF that
    // can be read.
    const std::vector<Case> cases = {
        {0, 5, "Hello"},
        {6, 10, "bold"},
        {8, 14, "ld\nNex"},
        {3, 3, ""},
        {-5, 1000, "Hello bold\nNext line"},
    };
    for (const Case& r : cases) {
        const std::string rtf = writeRtf(doc, r.from, r.to);
        QTextDocument back;
        ASSERT_TRUE(readRtf(rtf, back));
        EXPECT_EQ(back.toPlainText().toStdString(), r.text) << rtf;
    }
    QTextDocument part;
    const std::string boldPart = writeRtf(doc, 6, 10);
    (void)readRtf(boldPart, part);
    // A range that starts inside the document must still carry the format of its first run.
    EXPECT_EQ(part.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    test::expectUnrtfAgrees(boldPart, part, "rtf_range_bold");
}

} // namespace
} // namespace sc
