// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rich_text.h"

#include "common/rtf_reader.h"
#include "rich_text_support.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace sc {
namespace {

// Checks the rich text functions and the TRTFText and TDrawRTFText objects. Tests wrap a body in
// this head, pass it to the code under test, and look at the plain text, the measured layout or
// the RTF that comes back. Returned RTF is read into a QTextDocument to inspect its formats, and
// some of it also goes through unrtf and LibreOffice, so that a mistake shared by our writer and
// reader still shows. Tests that depend on fonts create the GUI application first. Sizes are
// mostly compared by range or with each other, since they vary with the installed fonts.
const std::string kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 "
                          "Verdana;}}{\\colortbl ;\\red200\\green10\\blue20;}";

// The head ends with a closing brace, so a body may start with text or with a control word. It
// selects no font or colour itself; the body does so with \f0 or \cf1.
std::string rtfOf(const std::string& body) {
    return kHead + body + "}";
}

// Reads an RTF into a document, expecting it to be well formed.
void readInto(const std::string& rtf, QTextDocument& doc) {
    // A failure here returns only from this helper, so the calling test still runs on with
    // whatever the document holds.
    ASSERT_TRUE(readRtf(rtf, doc)) << rtf;
}

// Every character of the document (paragraph ends left out) satisfies the
// predicate.
template <typename Pred> bool everyCharacter(const QTextDocument& doc, Pred pred) {
    // A document without any text passes as well, so a caller needs another check that the
    // expected text is there.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!pred(it.fragment().charFormat()))
                return false;
    return true;
}

TEST(RichText, EmptyTextObject) {
    TRTFText text;
    EXPECT_EQ(text.getText(), "");
    // The end of the last paragraph takes one position, even in an empty text.
    EXPECT_EQ(text.storyLength(), 1);
    EXPECT_EQ(getRTFPlainText(""), "");
}

TEST(RichText, PlainTextUsesCrLf) {
    // \par and \line both come out as CR LF, but the \par that closes the text adds no break at
    // the end.
    EXPECT_EQ(getRTFPlainText(rtfOf("One\\par Two\\line Three\\tab x\\par")),
              "One\r\nTwo\r\nThree\tx");
    // Stored text without the RTF head is plain text in the stored code page.
    EXPECT_EQ(getRTFPlainText("Caf\xE9"), "Caf\xC3\xA9");
}

TEST(RichText, SetTextNeverReadsRtf) {
    // Read as RTF, this would lose its braces and control words, so getting it back unchanged
    // shows that it was taken literally.
    const std::string looksLikeRtf = "{\\rtf1\\ansi {\\object\\objemb x} \\b bold}";
    TRTFText text;
    text.setText(looksLikeRtf);
    EXPECT_EQ(text.getText(), looksLikeRtf);
    // Writing must escape the braces and backslashes, or reading the result back would take them
    // for markup.
    const std::string rtf = text.getRTF();
    EXPECT_EQ(getRTFPlainText(rtf), looksLikeRtf);
    QTextDocument back;
    readInto(rtf, back);
    test::expectUnrtfAgrees(rtf, back, "rich_text_escaped_plain");

    // U+FFFC and U+FDD0 are marks that Qt's text documents use for embedded objects and frames, so
    // each is turned into U+FFFD. The control character at the end is dropped.
    text.setText("x\xEF\xBF\xBC\xEF\xB7\x90y\x01");
    EXPECT_EQ(text.getText(), "x\xEF\xBF\xBD\xEF\xBF\xBDy") << "structure marks are not text";
    text.setText("a\r\nb\rc\nd\ve");
    EXPECT_EQ(text.getText(), "a\r\nb\r\nc\r\nd\r\ne");
    // Five lines but four paragraphs: the vertical tab is a line break inside the last one,
    // although getText writes it as CR LF like the others.
    EXPECT_EQ(text.document().blockCount(), 4);
}

TEST(RichText, PlainTextShort) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // A text of 1000 characters comes back whole, but longer ones are cut to 999, not to 1000; the
    // cases with 1000, 1001 and 1500 characters hold both sides of that limit.
    const std::string a1500(1500, 'a');
    const std::string a1000(1000, 'a');
    std::string accents1001;
    std::string accents999;
    for (int i = 0; i < 1001; ++i) {
        // The escape names byte E9 of code page 1252, which takes two bytes in UTF-8. The expected
        // 999 characters are therefore 1998 bytes, and a limit counted in bytes would fail.
        accents1001 += "\\'e9";
        if (i < 999)
            accents999 += "\xC3\xA9";
    }
    const std::vector<Case> cases = {
        {a1500, std::string(999, 'a')},
        {a1000, a1000},
        {"  First line\\par Second line \\par\\par", "First line Second line"},
        {"\\tab x\\tab", "x"},
        {accents1001, accents999}, // characters are counted, not bytes
    };
    // In the short form a paragraph break between words becomes one space, and blanks, tabs and
    // breaks at both ends go. The message shows just the first 40 characters of the long bodies.
    for (const Case& c : cases)
        EXPECT_EQ(getRTFPlainTextShort(rtfOf(c.body)), c.expected) << c.body.substr(0, 40);
}

TEST(RichText, TextColourOfFirstCharacter) {
    EXPECT_EQ(getRTFTextColor(rtfOf("\\cf1 red\\cf0  auto")), rgbColor(200, 10, 20));
    // Only the first character counts: a later \cf1 changes nothing, and the automatic colour is
    // reported as black.
    EXPECT_EQ(getRTFTextColor(rtfOf("auto \\cf1 red")), clBlack);
    EXPECT_EQ(getRTFTextColor(""), clBlack);
}

TEST(RichText, SetTextColourRecoloursTheWholeText) {
    // Longer than the first 999 positions, over several paragraphs.
    std::string body;
    // Each paragraph sets its own colour, so the new one has to replace explicit colours and not
    // just fill in a default.
    for (int i = 0; i < 30; ++i)
        body += "\\cf1 " + std::string(60, char('a' + i % 26)) + "\\par ";
    const std::string rtf = setRTFTextColor(rgbColor(0, 128, 255), rtfOf(body));
    QTextDocument doc;
    readInto(rtf, doc);
    // Each paragraph has 60 letters and its end, 30 * 61 = 1830 positions. The \par after the last
    // one must not leave an empty paragraph, which would make it 1831.
    EXPECT_EQ(doc.characterCount(), 30 * 61);
    EXPECT_TRUE(everyCharacter(doc, [](const QTextCharFormat& f) {
        return f.foreground().color() == QColor(0, 128, 255);
    }));
    test::expectUnrtfAgrees(rtf, doc, "rich_text_recoloured");
}

TEST(RichText, BuildFromText) {
    test::ensureGuiApplication();
    struct Case {
        int alignment;
        Qt::Alignment expected;
    };
    // The value 7 is no known alignment and must fall back to left.
    for (const Case& c : {Case{kRtfAlignLeft, Qt::AlignLeft}, Case{kRtfAlignRight, Qt::AlignRight},
                          Case{kRtfAlignCenter, Qt::AlignHCenter}, Case{7, Qt::AlignLeft}}) {
        const std::string rtf =
            buildRTFFromText("First\r\nSecond", "Tahoma", 14, kRtfStyleBold | kRtfStyleUnderline,
                             c.alignment, rgbColor(10, 20, 30));
        QTextDocument doc;
        readInto(rtf, doc);
        // The CR LF in the source has to become a paragraph end, so that the alignment can be
        // checked on both paragraphs.
        ASSERT_EQ(doc.blockCount(), 2);
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, c.expected)
                << c.alignment;
        EXPECT_TRUE(everyCharacter(doc, [](const QTextCharFormat& f) {
            return f.fontFamilies().toStringList() == QStringList{"Tahoma"} &&
                   f.fontPointSize() == 14 && f.fontWeight() == QFont::Bold && !f.fontItalic() &&
                   f.fontUnderline() && f.foreground().color() == QColor(10, 20, 30);
        })) << rtf;
        // The comparison starts two outside programs, so it is made for just one of the
        // alignments.
        if (c.alignment == kRtfAlignRight)
            test::expectUnrtfAgrees(rtf, doc, "rich_text_built");
    }
    // A text that starts like RTF stays text.
    EXPECT_EQ(getRTFPlainText(buildRTFFromText("{\\rtf1 \\b x}", "Arial", 10, 0, 0, clBlack)),
              "{\\rtf1 \\b x}");
}

TEST(RichText, SetFontAttributes) {
    test::ensureGuiApplication();
    // The first space after \b0 and \i0 ends the control word and the second is text, which keeps
    // the three words apart.
    const std::string source = rtfOf("\\fs20 \\b bold\\b0  \\i it\\i0  plain");
    struct Expect {
        bool bold, italic, underline;
    };
    struct Case {
        int styles;
        bool setStyles;
        // What is expected of the word of that name in the source, after the change.
        Expect bold, it, plain;
    };
    // Asked styles are added to what a run already has: bold with underline turns the italic word
    // into all three. In the last case the bold bit is given but its switch is off, so it has no
    // effect.
    const std::vector<Case> cases = {
        // Styles asked but no bit set: bold stays bold, nothing else changes.
        {0, true, {true, false, false}, {false, true, false}, {false, false, false}},
        {kRtfStyleItalic, true, {true, true, false}, {false, true, false}, {false, true, false}},
        {kRtfStyleBold | kRtfStyleUnderline,
         true,
         {true, false, true},
         {true, true, true},
         {true, false, true}},
        {kRtfStyleBold, false, {true, false, false}, {false, true, false}, {false, false, false}},
    };
    for (const Case& c : cases) {
        // A colour is passed in every case, but its switch is on only for the italic case. The
        // source names no colour, so elsewhere the text must still have no foreground brush.
        const std::string rtf =
            setRTFFontAttributes(source, "Arial", true, c.styles, c.setStyles, 30, true,
                                 rgbColor(1, 2, 3), c.styles == kRtfStyleItalic);
        QTextDocument doc;
        readInto(rtf, doc);
        // Formats are looked up by word because runs that end up with equal formats may be joined
        // into one fragment.
        std::map<std::string, QTextCharFormat> byWord;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                for (const QString& w : it.fragment().text().split(u' ', Qt::SkipEmptyParts))
                    byWord[w.toStdString()] = it.fragment().charFormat();
        const auto check = [&](const char* word, Expect e) {
            // A missing word would get an empty format here, which then fails the checks of face
            // and size.
            const QTextCharFormat& f = byWord[word];
            EXPECT_EQ(f.fontWeight() == QFont::Bold, e.bold) << word << " " << rtf;
            EXPECT_EQ(f.fontItalic(), e.italic) << word << " " << rtf;
            EXPECT_EQ(f.fontUnderline(), e.underline) << word << " " << rtf;
            EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Arial"});
            EXPECT_EQ(f.fontPointSize(), 30);
            EXPECT_EQ(f.foreground().style() != Qt::NoBrush, c.styles == kRtfStyleItalic);
        };
        check("bold", c.bold);
        check("it", c.it);
        check("plain", c.plain);
        if (c.styles == (kRtfStyleBold | kRtfStyleUnderline))
            test::expectUnrtfAgrees(rtf, doc, "rich_text_attributes");
    }
}

TEST(RichText, FacesResolveThroughFontconfigAt96Dpi) {
    test::ensureGuiApplication();
    TRTFText probe; // registers the extra faces
    for (const char* face : {"Verdana", "Tahoma", "Arial"}) {
        // QFontInfo tells which font was really matched, not the name that was asked for, so a
        // substitute passes this check.
        const QFontInfo info{QFont(QString::fromLatin1(face))};
        EXPECT_FALSE(info.family().isEmpty()) << face;
    }
    // The exact face can be demanded only where this font file is installed.
    if (QFile::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(QFontInfo(QFont("Tahoma")).family(), "Tahoma");
    }
    // 72 points are 96 pixels at 96 dpi; a line is a little more.
    TRTFText text;
    // \fs144 is in half-points, hence 72 points. Laid out at 72 dpi the line would be too low for
    // the bound of 96 pixels.
    text.setRTF("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs144 Hg}");
    text.setRect({0, 0, 1000, 1000});
    text.updateExtent();
    EXPECT_GE(text.neededRect().height(), 96);
    EXPECT_LE(text.neededRect().height(), 120);
}

TEST(RichText, NeededSize) {
    test::ensureGuiApplication();
    const std::string word = rtfOf("\\f0\\fs20 Word");
    // Both are input and output: the call replaces these start values with the needed size.
    int width = 400, height = 300;
    getRTFNeededSize(word, 5, 6, 7, 8, false, 100, 10, width, height);
    EXPECT_EQ(width, 100) << "a one-word text is raised to the minimum width";
    // The margins above and below take 6 + 8 = 14, so the single 10-point line itself must be
    // between 10 and 25 pixels high. The 300 passed in must not survive.
    EXPECT_GT(height, 6 + 8 + 10);
    EXPECT_LT(height, 6 + 8 + 25);

    // Without word wrap the width is that of the widest line, margins added.
    int wide = 1000, h1 = 100;
    getRTFNeededSize(rtfOf("\\f0\\fs20 A rather long line of text\\par short"), 10, 0, 10, 0, false,
                     0, 0, wide, h1);
    int wordOnly = 1000, h2 = 100;
    getRTFNeededSize(word, 10, 0, 10, 0, false, 0, 0, wordOnly, h2);
    // Both widths went in as 1000, so they can differ only if each was replaced by its measured
    // line.
    EXPECT_GT(wide, wordOnly);
    EXPECT_GT(h1, h2);

    // With word wrap the width is the layout width and a narrow box needs
    // more lines.
    const std::string sentence = rtfOf("\\f0\\fs20 " + std::string("many words here ") +
                                       "and more "
                                       "words that wrap");
    // The heights go in as 0 and must not limit the result; only the widths of 400 and 80 steer
    // the wrapping.
    int w1 = 400, hw1 = 0, w2 = 80, hw2 = 0;
    getRTFNeededSize(sentence, 0, 0, 0, 0, true, 0, 0, w1, hw1);
    getRTFNeededSize(sentence, 0, 0, 0, 0, true, 0, 0, w2, hw2);
    EXPECT_EQ(w1, 400);
    EXPECT_EQ(w2, 80);
    EXPECT_GT(hw2, 2 * hw1);
}

TEST(RichText, CharacterPositions) {
    test::ensureGuiApplication();
    const std::string rtf = rtfOf("\\f0\\fs20 ab c\\tab d\\par ef\\par");
    int full = 0;
    const TArrayOfRTFPoints all = getRTFCharPositions(rtf, 300, 300, full);
    std::string chars;
    for (const TRTFCharPos& p : all)
        chars += p.character;
    EXPECT_EQ(chars, "abcdef") << "blanks, tabs and paragraph ends are left out";
    // The checks below use fixed entries, so a wrong count must stop the test here. Entries 0 to 3
    // are the letters a to d of the first line, 4 and 5 are e and f of the second.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].x, 0);
    EXPECT_EQ(all[0].y, 0);
    EXPECT_LT(all[0].x, all[1].x);
    EXPECT_LT(all[2].x, all[3].x);
    EXPECT_EQ(all[3].y, 0);
    EXPECT_GT(all[4].y, 0);
    // The second paragraph starts again at the left edge, whatever the tab did to the first.
    EXPECT_EQ(all[4].x, 0);

    // A box too low for the second line gives only the first line.
    const int lineHeight = all[4].y;
    int textHeight = 0;
    // The second line starts inside this box, 2 pixels above its lower edge, but does not fit
    // whole, so its letters must be left out.
    const TArrayOfRTFPoints first = getRTFCharPositions(rtf, 300, lineHeight + 2, textHeight);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(textHeight, full) << "the height is that of the whole text";
    EXPECT_GE(full, 2 * lineHeight);

    // Characters outside the basic plane are one entry.
    const TArrayOfRTFPoints emoji =
        getRTFCharPositions(rtfOf("x\\u-10179?\\u-8704?y"), 300, 300, textHeight);
    // RTF writes these as signed 16-bit numbers: -10179 + 65536 is D83D and -8704 + 65536 is DE00,
    // the two halves of U+1F600. Three entries, not four, show that the halves were joined.
    ASSERT_EQ(emoji.size(), 3u);
    EXPECT_EQ(emoji[1].character, "\xF0\x9F\x98\x80");
}

TEST(RichText, CharBoxesFollowTheLayout) {
    test::ensureGuiApplication();
    TRTFText text;
    text.setRTF(rtfOf("\\pard\\qc\\f0\\fs24 mid\\par"));
    // No updateExtent call follows: the boxes must fit the new rectangle from setRect alone.
    text.setRect({10, 20, 210, 120});
    const RichTextCharBox m = text.charBox(0);
    const RichTextCharBox d = text.charBox(2);
    ASSERT_TRUE(m.valid);
    // Centred text starts near the middle of the line, at 110, less half the width of the word.
    // Left-aligned text would start at 10.
    EXPECT_GT(m.left, 10 + 50) << "centred in the 200-pixel line";
    EXPECT_DOUBLE_EQ(m.top, 20);
    EXPECT_GT(m.right, m.left);
    EXPECT_GT(d.left, m.left);
    EXPECT_GT(m.baseline, m.top);
    EXPECT_LT(m.baseline, m.bottom);
    EXPECT_FALSE(text.charBox(-1).valid);
    // Valid positions run from 0 to storyLength - 1, the last being the paragraph end.
    EXPECT_FALSE(text.charBox(text.storyLength()).valid);
}

TEST(RichText, SelectionRtf) {
    TRTFText text;
    text.setRTF(rtfOf("\\f0 plain \\b bold\\b0  tail\\par"));
    EXPECT_EQ(text.selectionStart(), text.storyLength() - 1) << "collapsed at the end";
    EXPECT_EQ(getRTFPlainText(text.getSelectionRTF()), "");
    // The first word and its space take positions 0 to 5, so the bold word is 6 to 9; the end
    // position is not included.
    text.setSelection(6, 10);
    const std::string part = text.getSelectionRTF();
    EXPECT_EQ(getRTFPlainText(part), "bold");
    QTextDocument doc;
    readInto(part, doc);
    // The selection must carry its formatting with it, since the \b stands before the selected
    // range in the source.
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST(RichText, DrawerUsesCanvasDefaultsAndClips) {
    test::ensureGuiApplication();
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QFont font("Arial");
    font.setPointSize(20);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 255));
    TDrawRTFText drawer(painter);
    // No font table and no colour: the canvas's font and pen apply.
    drawer.setRTF("{\\rtf1 WWWWWWWWWWWW}");
    // A box of 100 by 40 pixels, too small for the text, so that drawing has something to clip.
    drawer.setRect({20, 30, 120, 70});
    drawer.measure();
    // The needed rectangle keeps the left edge of the box but may grow taller than it.
    EXPECT_EQ(drawer.neededRect().left, 20);
    EXPECT_GT(drawer.neededRect().height(), 40) << "wrapped onto several lines of 20 points";
    drawer.draw();
    // Painting has to be finished before the pixels of the image are read and saved.
    painter.end();
    bool blueInside = false;
    bool inkOutside = false;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb p = canvas.pixel(x, y);
            const bool ink = p != qRgb(255, 255, 255);
            // Outside the box every pixel that is not pure white counts, even a faint edge.
            // Inside, only strong blue counts, which shows that the pen's colour was used.
            if (x < 20 || x >= 120 || y < 30 || y >= 70)
                inkOutside |= ink;
            else if (qBlue(p) > 200 && qRed(p) < 100)
                blueInside = true;
        }
    EXPECT_TRUE(blueInside);
    EXPECT_FALSE(inkOutside);
    test::TempDir dir;
    const auto file = dir / "drawer.png";
    ASSERT_TRUE(canvas.save(QString::fromStdString(file.string())));
    test::keepArtifact(file, "rich_text_drawer.png");
}

} // namespace
} // namespace sc
