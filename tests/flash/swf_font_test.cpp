// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_font.h"

#include "common/byte_order.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"

#include "status_assert.h"
#include "swf_check.h"

#include <gtest/gtest.h>
#include <map>

using namespace sc;
using sc::test::expectOutsideParserAccepts;
using sc::test::hexBytes;
using sc::test::hexDump;

namespace {

using Kind = OutlineRecord::Kind;

// Glyphs from a table; a code not in the table fails like an unreadable
// glyph.
class TableSource : public GlyphSource {
public:
    std::map<char16_t, GlyphOutline> glyphs;
    FontTextMetrics metrics{900, 200, 76};
    // Counts requests for failing codes too, so a test can tell how far buildGlyphs got before it
    // stopped.
    int calls = 0;

    FontTextMetrics textMetrics() const override { return metrics; }
    Result<GlyphOutline> glyph(char16_t code) override {
        ++calls;
        auto it = glyphs.find(code);
        if (it == glyphs.end())
            return Error{ErrorKind::Failed, "test face has no such glyph"};
        return it->second;
    }
};

// With no contours the shape is just the style bit counts and the end record, 14 bits padded to
// the two bytes 10 00.
GlyphOutline emptyGlyph(int advance) {
    GlyphOutline g;
    g.metrics.advance = advance;
    return g;
}

// A 100-unit square standing on the baseline, as one polyline.
GlyphOutline squareGlyph() {
    GlyphOutline g;
    // Upward is negative y. The polyline stops at the top left corner (0, -100); the conversion
    // has to add the fourth side back to the start.
    g.contours.push_back({{0, 0}, {{Kind::Line, {{100, 0}, {100, -100}, {0, -100}}}}});
    // Advance 120, then the box origin and its size. TagLayout turns this into bounds of x 0 to
    // 100 and y -100 to 0.
    g.metrics = {120, {0, -100}, 100, 100};
    return g;
}

std::vector<uint8_t> tagBytes(FObj& tag) {
    FSWFStream s;
    tag.writeToStream(s);
    EXPECT_FALSE(s.failed()) << s.status().message();
    return s.toBytes();
}

// The source must be set before the metrics are read, and the text added before the glyphs are
// built, since the later step works on what the earlier one supplied. The font takes an ID from
// the movie but is not added to it, so the caller owns it. The source is moved in; a test that
// wants its call count has to keep a raw pointer.
std::unique_ptr<FDTDefineFont2> fontWith(FObjCollection& movie, std::unique_ptr<TableSource> src,
                                         const std::string& text) {
    auto font = std::make_unique<FDTDefineFont2>(movie, "Demo", 3, false, false, 0, 0, 0);
    font->setGlyphSource(std::move(src));
    font->readTextMetrics();
    font->addText(text);
    font->buildGlyphs();
    return font;
}

// What a record of a glyph shape is, for comparing shapes.
std::string describe(const FShapeRec& r) {
    // Moves are printed as absolute positions and edges as deltas. Only fill style 1 is shown, so
    // a change in another style field would go unnoticed here.
    if (auto* c = dynamic_cast<const FShapeRecChange*>(&r))
        return "move " + std::to_string(c->moveDeltaX().get()) + "," +
               std::to_string(c->moveDeltaY().get()) + " fill1 " + std::to_string(c->fillStyle1());
    if (auto* s = dynamic_cast<const FShapeRecEdgeStraight*>(&r))
        return "line " + std::to_string(s->deltaX().get()) + "," +
               std::to_string(s->deltaY().get());
    if (auto* q = dynamic_cast<const FShapeRecEdgeCurved*>(&r))
        return "curve " + std::to_string(q->controlDeltaX().get()) + "," +
               std::to_string(q->controlDeltaY().get()) + " " +
               std::to_string(q->anchorDeltaX().get()) + "," +
               std::to_string(q->anchorDeltaY().get());
    if (dynamic_cast<const FShapeRecEnd*>(&r))
        return "end";
    return "?";
}

std::vector<std::string> describe(const FShape& shape) {
    std::vector<std::string> out;
    for (const auto& r : shape.records())
        out.push_back(describe(*r));
    return out;
}

} // namespace

// ---- code pages ----

TEST(FontCodePage, CharsetTable) {
    EXPECT_EQ(codePageOfCharset(204), 1251);
    EXPECT_EQ(codePageOfCharset(100), 1252);
    EXPECT_EQ(codePageOfCharset(2), kSymbolCodePage);
    EXPECT_EQ(codePageOfCharset(128), 932);
    EXPECT_EQ(codePageOfCharset(130), 1252); // Johab is mapped to 1252
}

TEST(FontCodePage, Conversions) {
    EXPECT_EQ(ansiToWide("\xC0\xE9", 1251), u"\u0410\u0439");
    // Two bytes give one character here. The literal is split because a hex escape takes every hex
    // digit after it, and the A would become part of \xA0.
    EXPECT_EQ(ansiToWide("\x82\xA0"
                         "A",
                         932),
              u"\u3042A");
    EXPECT_EQ(ansiToWide("A\x80", kSymbolCodePage), u"\uF041\uF080");
    EXPECT_EQ(ansiToWide("\x81", 1252), u"\uFFFD");  // undefined in 1252
    EXPECT_EQ(ansiToWide("a\x82", 932), u"a\uFFFD"); // lead byte without trail byte

    // Starts as true so that the check below proves the call clears it when nothing is lost.
    bool lossy = true;
    EXPECT_EQ(wideToAnsi(u"\u20ACx", 1252, &lossy), "\x80x");
    EXPECT_FALSE(lossy);
    EXPECT_EQ(wideToAnsi(u"a\u0416b", 1252, &lossy), "a?b");
    EXPECT_TRUE(lossy);
    EXPECT_EQ(wideToAnsi(u"\uF041", kSymbolCodePage), "A");

    struct Case {
        char16_t c;
        uint16_t codePage;
        uint16_t code;
    };
    // A double-byte code has its lead byte in the high half, so 82 A0 is 0x82A0. A character the
    // page lacks gives 0.
    for (const Case& k :
         {Case{u'A', 1252, 0x41}, Case{u'\u3042', 932, 0x82A0}, Case{u'\u0416', 1251, 0xC6},
          Case{u'\u0416', 1252, 0}, Case{u'\uF041', kSymbolCodePage, 0x41}})
        EXPECT_EQ(charToCodePageCode(k.c, k.codePage), k.code) << int(k.c) << " in " << k.codePage;
}

TEST(FontCodePage, TextToFontChars) {
    EXPECT_EQ(textToFontChars("J\xC3\xA9", 1252), u"J\u00E9");
    EXPECT_EQ(textToFontChars("\xF0\x9F\x98\x80", 1251), u"\U0001F600");
    // Symbol faces hold the stored byte of each character at U+F000 + byte.
    EXPECT_EQ(textToFontChars("J\xE2\x82\xAC", kSymbolCodePage), u"\uF04A\uF080");
    // Text already in the U+F000 range is kept and not shifted a second time.
    EXPECT_EQ(textToFontChars("\xEF\x81\x8A", kSymbolCodePage), u"\uF04A");
    EXPECT_EQ(utf16ToUtf8(u"H\u00E9\U0001F600"), "H\xC3\xA9\xF0\x9F\x98\x80");
    // An invalid byte becomes one replacement character and decoding goes on after it. The split
    // literal keeps the b out of the hex escape.
    EXPECT_EQ(utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
}

// ---- collecting characters ----

TEST(FDTDefineFont2, CollectsDistinctCharactersInOrder) {
    FObjCollection movie;
    FDTDefineFont2 font(movie, "Demo", 3, false, false, 0, 0, 0);
    font.addText("Hello");
    // Duplicates are dropped across calls as well as within one: o and l are known by now, so only
    // W, r and d are appended.
    font.addText("World");
    EXPECT_EQ(font.chars(), u"HeloWrd");

    FDTDefineFont2 lines(movie, "Demo", 3, false, false, 0, 0, 0);
    lines.addText("A\r\nB");
    EXPECT_EQ(lines.chars(), u"AB");
}

// ---- outline conversion ----

TEST(GlyphShape, QuadraticSplineRules) {
    struct Case {
        const char* name;
        std::vector<OutlinePoint> spline; // from the start point (0, 0)
        std::vector<std::string> edges;   // after the move, before the end
    };
    // A control point on either end point makes the curve a straight line. A curve that ends where
    // it started is dropped, even with its control point elsewhere. A contour that does not end at
    // its start gets a closing line. In the last case the implied point between (10, -11) and (21,
    // -30) is (15.5, -20.5), cut to (15, -20); relative to the first control point that is the
    // anchor 5,-9, and the second control point lies 6,-10 from it.
    const Case cases[] = {
        {"curve", {{50, -100}, {100, 0}}, {"curve 50,-100 50,100", "line -100,0"}},
        {"control on the start point", {{0, 0}, {100, 0}}, {"line 100,0", "line -100,0"}},
        {"control on the start and end point", {{0, 0}, {0, 0}}, {}},
        {"end on the start point", {{50, -50}, {0, 0}}, {}},
        {"control on the end point", {{100, 0}, {100, 0}}, {"line 100,0", "line -100,0"}},
        // Midpoints between control points are truncated toward zero.
        {"implied on-curve points",
         {{10, -11}, {21, -30}, {40, 0}},
         {"curve 10,-11 5,-9", "curve 6,-10 19,30", "line -40,0"}},
    };
    for (const Case& c : cases) {
        GlyphOutline g;
        g.contours.push_back({{0, 0}, {{Kind::QSpline, c.spline}}});
        int unsupported = 0;
        auto shape = glyphShapeFromOutline(g, &unsupported);
        std::vector<std::string> expected{"move 0,0 fill1 1"};
        expected.insert(expected.end(), c.edges.begin(), c.edges.end());
        expected.push_back("end");
        EXPECT_EQ(describe(*shape), expected) << c.name;
        EXPECT_EQ(unsupported, 0);
    }
}

TEST(GlyphShape, ContoursStartWithAbsoluteMoves) {
    // Outer square and an inner one: two moves, each from the shape origin.
    GlyphOutline g;
    g.contours.push_back({{10, 0}, {{Kind::Line, {{110, 0}, {110, -100}, {10, -100}}}}});
    // The first point repeats the start and yields no edge, and the last one is already back
    // there, so no closing line is added. The outer contour does need one, 0,100.
    g.contours.push_back({{40, -30}, {{Kind::Line, {{40, -30}, {40, -70}, {80, -70}, {40, -30}}}}});
    auto shape = glyphShapeFromOutline(g, nullptr);
    EXPECT_EQ(describe(*shape),
              (std::vector<std::string>{"move 10,0 fill1 1", "line 100,0", "line 0,-100",
                                        "line -100,0", "line 0,100", "move 40,-30 fill1 1",
                                        "line 0,-40", "line 40,0", "line -40,40", "end"}));
}

TEST(GlyphShape, UnsupportedRecordsAreSkippedAndCounted) {
    GlyphOutline g;
    g.contours.push_back({{0, 0},
                          {{Kind::Line, {{100, 0}}},
                           {Kind::Unsupported, {{5, 5}, {6, 6}, {7, 7}}},
                           {Kind::Line, {{100, -100}}}}});
    // One is counted per record, not per point. The skipped points leave the pen at (100, 0), so
    // the next edge is 0,-100.
    int unsupported = 0;
    auto shape = glyphShapeFromOutline(g, &unsupported);
    EXPECT_EQ(unsupported, 1);
    EXPECT_EQ(describe(*shape), (std::vector<std::string>{"move 0,0 fill1 1", "line 100,0",
                                                          "line 0,-100", "line -100,100", "end"}));
}

// ---- DefineFont2 layout ----

TEST(FDTDefineFont2, TagLayout) {
    FObjCollection movie;
    auto src = std::make_unique<TableSource>();
    src->glyphs[u'b'] = squareGlyph();
    src->glyphs[u'a'] = emptyGlyph(50);
    FDTDefineFont2 font(movie, "Demo", 3, false, true, 0, 0, 0);
    font.setGlyphSource(std::move(src));
    font.readTextMetrics();
    font.addText("ba");
    font.buildGlyphs();
    ASSERT_TRUE(font.errorLines().empty());
    // Glyphs in code order: 'a' (empty shape), then 'b' (the square).
    const char* expected = "36 0C 01 00"
                           " 85"                      // HasLayout, WideCodes, Bold
                           " 01 04 44 65 6D 6F"       // Latin, "Demo"
                           " 02 00 06 00 08 00 14 00" // NumGlyphs, offsets, CodeTableOffset
                           " 10 00"                   // 'a'
                           " 10 14 27 61 93 66 73 62 73 65 90 00" // 'b'
                           " 61 00 62 00"                         // codes
                           " 84 03 C8 00 4C 00"                   // ascent, descent, leading
                           " 32 00 78 00"                         // advances
                           " 08 00 40 03 24 E0 00"                // bounds
                           " 00 00";                              // KerningCount
    // The offsets count from the start of the offset table. Two glyph offsets and CodeTableOffset
    // take six bytes, so 'a' starts at 6, 'b' at 8 after the two bytes of 'a', and the codes at 20
    // (0x14) after the twelve bytes of 'b'.
    EXPECT_EQ(hexDump(tagBytes(font)), hexDump(hexBytes(expected)));
    EXPECT_FALSE(font.wroteWideOffsets());
}

TEST(FDTDefineFont2, EmptyFontHasNoLayout) {
    FObjCollection movie;
    FDTDefineFont2 font(movie, "Demo", 3, false, false, 0, 0, 0);
    font.setGlyphSource(std::make_unique<TableSource>());
    font.buildGlyphs();
    EXPECT_FALSE(font.hasLayout());
    // Without glyphs the offset table holds CodeTableOffset alone, which is therefore 2, its own
    // size. The tag ends there because HasLayout is clear.
    EXPECT_EQ(hexDump(tagBytes(font)), "0D 0C 01 00 04 01 04 44 65 6D 6F 00 00 02 00");
}

TEST(FDTDefineFont2, FlagsAndName) {
    struct Case {
        uint16_t encoding;
        bool italic, bold;
        std::string name, swfName;
        uint8_t flags;
        std::string written;
    };
    // Wide codes (0x04) are set in each case. Encoding 1 adds 0x40, encoding 2 adds 0x20 and
    // encoding 3 adds nothing; italic is 0x02 and bold 0x01.
    const Case cases[] = {
        {3, false, false, "Arial", "", 0x04, "Arial"},
        {1, true, false, "Arial", "", 0x46, "Arial"},
        {2, false, true, "Arial", "", 0x25, "Arial"},
        {3, true, true, "Arial", "F7", 0x07, "F7"},
        {3, false, false, "Caf\xC3\xA9", "", 0x04, "Caf\xC3\xA9"}, // UTF-8 as it is
        // 254 ASCII bytes and a two-byte character: cut before the character.
        {3, false, false, std::string(254, 'x') + "\xC3\xA9", "", 0x04, std::string(254, 'x')},
    };
    for (const Case& c : cases) {
        FObjCollection movie;
        FDTDefineFont2 font(movie, c.name, c.encoding, c.italic, c.bold, 0, 0, 0);
        font.setSwfName(c.swfName);
        std::vector<uint8_t> bytes = tagBytes(font);
        // A short record holds at most 62 body bytes, 64 with its two-byte header. From there on
        // the length field is 0x3F and a four-byte length follows, which puts the body at 6.
        size_t body = bytes.size() > 64 && (bytes[0] & 0x3F) == 0x3F ? 6 : 2;
        ASSERT_GT(bytes.size(), body + 5 + c.written.size());
        EXPECT_EQ(bytes[body + 2], c.flags) << c.name;
        EXPECT_EQ(bytes[body + 3], 1);
        // The length is a single byte, so a name may have at most 255 bytes. 254 plus a two-byte
        // character makes 256, and cutting at 255 would leave half a character.
        EXPECT_EQ(bytes[body + 4], c.written.size());
        EXPECT_EQ(std::string(bytes.begin() + long(body + 5),
                              bytes.begin() + long(body + 5 + c.written.size())),
                  c.written);
    }
}

// ---- failures of the face ----

TEST(FDTDefineFont2, UnsupportedRecordsGiveOneErrorLine) {
    FObjCollection movie;
    auto src = std::make_unique<TableSource>();
    GlyphOutline odd = squareGlyph();
    odd.contours[0].records.push_back({Kind::Unsupported, {{1, 1}}});
    odd.contours[0].records.push_back({Kind::Unsupported, {{2, 2}}});
    src->glyphs[u'x'] = odd;
    src->glyphs[u'y'] = odd;
    // Four bad records in two glyphs still give a single line, and the squares around them are
    // kept.
    auto font = fontWith(movie, std::move(src), "xy");
    EXPECT_EQ(font->glyphs().size(), 2u);
    EXPECT_EQ(font->errorLines(), std::vector<std::string>{"Error GetGlyphOutline"});
}

TEST(FDTDefineFont2, FailedOutlineEndsTheGlyphsAndIsReported) {
    FObjCollection movie;
    auto src = std::make_unique<TableSource>();
    src->glyphs[u'a'] = squareGlyph();
    src->glyphs[u'c'] = squareGlyph();
    TableSource* raw = src.get();
    auto font = fontWith(movie, std::move(src), "abc");
    ASSERT_EQ(font->glyphs().size(), 1u);
    EXPECT_EQ(font->glyphs()[0].code, u'a');
    EXPECT_EQ(raw->calls, 2); // 'c' was not asked for
    ASSERT_EQ(font->errorLines().size(), 1u);
    // The line names the character that failed, 'b', and counts it together with 'c', which was
    // never tried.
    EXPECT_NE(font->errorLines()[0].find("U+0062"), std::string::npos) << font->errorLines()[0];
    EXPECT_NE(font->errorLines()[0].find("2 characters"), std::string::npos);
    // The font is still a valid tag.
    EXPECT_TRUE(font->hasLayout());
    EXPECT_FALSE(tagBytes(*font).empty());
}

TEST(FDTDefineFont2, UnknownFaceStillFindsASubstitute) {
    FObjCollection movie;
    // No glyph source is set, so the font has to find a face by itself among those on the machine.
    FDTDefineFont2 font(movie, "No Such Face At All", 3, false, false, 0, 0, 0);
    font.readTextMetrics();
    font.addText("Ab");
    font.buildGlyphs();
    EXPECT_TRUE(font.errorLines().empty());
    EXPECT_EQ(font.glyphs().size(), 2u);
    EXPECT_GT(font.ascent(), 0);
}

// ---- offsets ----

namespace {

// NumGlyphs, the offsets, CodeTableOffset and the code table of a DefineFont2
// tag with a long header, checked against the shapes they point at.
void checkOffsets(const std::vector<uint8_t>& tag, bool wide, const std::u16string& codes,
                  const std::vector<size_t>& shapeSizes) {
    // The body offset below holds only for a long header. A failed ASSERT leaves just this
    // function, so the calling test goes on.
    ASSERT_EQ(tag[0] & 0x3F, 0x3F);
    const size_t body = 6;
    EXPECT_EQ((tag[body + 2] & 0x08) != 0, wide);
    size_t p = body + 5 + tag[body + 4];
    const size_t count = codes.size();
    ASSERT_EQ(getLE<uint16_t>(&tag[p]), count);
    p += 2;
    const size_t tableStart = p;
    const size_t unit = wide ? 4 : 2;
    // The first shape follows directly after the table, whose entries are one offset per glyph and
    // CodeTableOffset.
    size_t expected = unit * (count + 1);
    // The extra round reads CodeTableOffset, which comes right after the last shape and so equals
    // the table size plus all shape sizes.
    for (size_t i = 0; i <= count; ++i) {
        size_t got = wide ? getLE<uint32_t>(&tag[p]) : getLE<uint16_t>(&tag[p]);
        ASSERT_EQ(got, expected) << "offset " << i;
        p += unit;
        if (i < count)
            expected += shapeSizes[i];
    }
    // CodeTableOffset, like the offsets, counts from the offset table.
    size_t codeStart = tableStart + expected;
    ASSERT_LE(codeStart + 2 * count, tag.size());
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(getLE<uint16_t>(&tag[codeStart + 2 * i]), codes[i]) << "code " << i;
}

} // namespace

TEST(FDTDefineFont2, OffsetWidthAtTheLimit) {
    // Empty glyph shapes are two bytes, so N glyphs take 2N + 2 + 2N bytes:
    // 16,383 glyphs end at 65,534 (16-bit offsets), 16,384 need 65,538.
    for (size_t count : {size_t(16383), size_t(16384)}) {
        FObjCollection movie;
        FDTDefineFont2 font(movie, "Demo", 3, false, false, 0, 0, 0);
        // addGlyph bypasses the glyph source. The codes rise from 0x100 and end at 0x40FF at most,
        // so they are in order and fit in 16 bits.
        for (size_t i = 0; i < count; ++i)
            font.addGlyph(glyphShapeFromOutline(emptyGlyph(0), nullptr), char16_t(0x100 + i), 10,
                          FRect());
        std::vector<uint8_t> tag = tagBytes(font);
        bool wide = count == 16384;
        EXPECT_EQ(font.wroteWideOffsets(), wide);
        std::u16string codes;
        for (size_t i = 0; i < count; ++i)
            codes += char16_t(0x100 + i);
        checkOffsets(tag, wide, codes, std::vector<size_t>(count, 2));
    }
}

TEST(FDTDefineFont2, LargeInstalledGlyphSetUsesWideOffsets) {
    // Latin, Greek and Cyrillic of an installed face: far more than 64 KiB
    // of outlines.
    FObjCollection movie;
    auto font = std::make_unique<FDTDefineFont2>(movie, "DejaVu Sans", 3, false, false, 0, 0, 0);
    font->readTextMetrics();
    std::u16string chars;
    // 1295 codes, unassigned ones included; the count check below needs a glyph for each of them.
    for (char16_t c = 0x21; c < 0x530; ++c)
        chars += c;
    font->addChars(chars);
    font->buildGlyphs();
    ASSERT_TRUE(font->errorLines().empty()) << font->errorLines()[0];
    ASSERT_EQ(font->glyphs().size(), chars.size());

    std::vector<size_t> sizes;
    for (const auto& g : font->glyphs()) {
        FSWFStream s;
        g.shape->writeToStream(s);
        sizes.push_back(s.getSize());
    }
    std::vector<uint8_t> tag = tagBytes(*font);
    ASSERT_TRUE(font->wroteWideOffsets());
    checkOffsets(tag, true, chars, sizes); // chars are in code order already

    movie.addObject(std::move(font));
    movie.addObject(std::make_unique<FCTShowFrame>());
    std::vector<uint8_t> swf;
    ASSERT_TRUE(test::isOk(
        movie.saveToBuffer(swf, Twips::fromPixels(320), Twips::fromPixels(240), 30, false)));
    expectOutsideParserAccepts(swf, "wide_offsets.swf");
}

// ---- the font-use list ----

TEST(TKP_FontsList, UsesAndTexts) {
    TKP_FontsList list;
    // The first flag is bold and the second italic, the other way round from the FDTDefineFont2
    // constructor; BuildsEachFontOncePerMovie shows it with bold().
    list.addFontUse("Arial", false, false, 0);
    list.addFontUse("Arial", false, false, 0);
    list.addFontUse("Arial", false, false, 204);
    list.addFontUse("arial", false, false, 0); // names are case-sensitive
    list.addFontUse("", false, false, 0);
    // The key is name, both flags and charset. The empty name adds no entry.
    ASSERT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(list.entries()[0].useCount, 2);
    EXPECT_EQ(list.entries()[1].charset, 204);
    EXPECT_EQ(list.entries()[1].useCount, 1);

    list.removeFontUse("Arial", false, false, 0);
    list.removeFontUse("Arial", false, false, 0);
    // An entry whose count drops to 0 stays in the list, so the positions of the others do not
    // shift, and it still collects text.
    ASSERT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(list.entries()[0].useCount, 0);

    list.addText("Arial", false, false, 0, "Hi");
    list.addText("Arial", false, false, 0, " there");
    list.addText("Arial", true, false, 0, "lost"); // no such entry
    list.addText("", false, false, 0, "lost");
    EXPECT_EQ(list.entries()[0].text, "Hi there");
    EXPECT_EQ(list.entries()[1].text, "");

    list.clearTexts();
    EXPECT_EQ(list.entries()[0].text, "");
}

TEST(TKP_FontsList, BuildsEachFontOncePerMovie) {
    TKP_FontsList list;
    list.addFontUse("Arial", false, false, 0);
    list.addFontUse("Arial", true, false, 0);
    list.addText("Arial", true, false, 0, "Hello\r\n");
    list.addText("Arial", true, false, 0, "World");

    FObjCollection movie;
    std::vector<std::string> errors;
    auto sink = [&](const std::string& line) { errors.push_back(line); };
    // 0 stands for a font with no entry in the list; nothing is added to the movie for it.
    EXPECT_EQ(list.buildFont(movie, "Verdana", false, false, 0, sink), 0);
    uint16_t id = list.buildFont(movie, "Arial", true, false, 0, sink);
    EXPECT_NE(id, 0);
    EXPECT_EQ(list.buildFont(movie, "Arial", true, false, 0, sink), id);
    ASSERT_EQ(movie.objects().size(), 1u);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(list.entries()[1].fontId, id);

    auto* font = dynamic_cast<FDTDefineFont2*>(movie.objects()[0].get());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->swfName(), "F1");
    EXPECT_TRUE(font->bold());
    EXPECT_EQ(font->chars(), u"HeloWrd");
    EXPECT_EQ(font->glyphs().size(), 7u);
    EXPECT_GT(font->ascent(), 0);

    // A new build starts over.
    list.clearTexts();
    // The kept ID belongs to the old movie. If it outlived clearTexts, the next movie would refer
    // to a font it does not contain.
    EXPECT_EQ(list.entries()[1].fontId, 0);
    FObjCollection next;
    EXPECT_EQ(list.buildFont(next, "Arial", true, false, 0), 1);
}
