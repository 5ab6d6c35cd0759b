// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_merge.h"
#include "flash/swf_movie.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "status_assert.h"
#include "swf_check.h"
#include "swf_test_bytes.h"
#include "test_support.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::BitPacker;
using test::Bytes;
using test::cat;
using test::operator<<;
using test::str;
using test::tag;
using test::u16;
using test::u32;
using test::u8;

const Bytes kIdentity = {0x00}; // MATRIX without scale, rotate or translation
const Bytes kNoCxform = {0x00}; // CXFORMWITHALPHA without terms

// End tags are not in the parser's list, so the expected code lists never contain 0.
std::vector<uint16_t> codesOf(const TKP_Parser& parser) {
    std::vector<uint16_t> codes;
    for (const auto& t : parser.tags())
        codes.push_back(t->code());
    return codes;
}

// at is 0 for the ID of a definition. In a PlaceObject2 body the flags byte comes first, so 1
// gives the depth and 3 the character ID.
uint16_t idOf(const TKP_Tag& t, size_t at = 0) {
    return uint16_t(t.data()[at] | t.data()[at + 1] << 8);
}

// A tag object of the reader for the given code and body.
std::unique_ptr<TKP_Tag> readerTag(uint16_t code, const Bytes& body) {
    std::unique_ptr<TKP_Tag> t = createReaderTag(code);
    EXPECT_TRUE(t);
    if (t) {
        const Status set = t->setData(code, body.data(), body.size(), 0);
        EXPECT_TRUE(set) << code << set.message();
    }
    return t;
}

// A 1 x 1 DefineBitsLossless2 body.
Bytes bitmapBody(uint16_t id) {
    const uint8_t argb[4] = {0xFF, 0x10, 0x20, 0x30};
    return cat({u16(id), u8(5), u16(1), u16(1), zlibCompress(argb, 4)});
}

// Fill type 0 and then the colour: three bytes for DefineShape 1 and 2, four with alpha from 3 on.
Bytes solidFill(std::initializer_list<uint8_t> color) {
    return cat({u8(0), Bytes(color)});
}
Bytes bitmapFill(uint16_t bitmapId) {
    return cat({u8(0x41), u16(bitmapId), kIdentity});
}

struct Merged {
    TKP_Parser movie; // the movie written, read back
    // Points into movie, which owns the tag, so it must not be used after movie is gone or loaded
    // again.
    const TKP_TagDefineSprite* sprite = nullptr;
    Bytes bytes;
};

// Writes a template file, merges it as a wrapper sprite into a new movie whose
// counter first stands at `counter`, places the sprite and reads the movie back.
void mergeAsSprite(Merged& m, const Bytes& templateFile, uint16_t counter, ConversionList& list,
                   const std::function<void(TKP_TagDefineSprite&)>& adjust = {}) {
    test::TempDir dir;
    test::writeFile(dir / "template.swf", templateFile);
    FObjCollection movie;
    movie.setVersion(10);
    // Each call uses up one ID, so the wrapper gets counter + 1 and the template's characters the
    // IDs after it.
    for (int i = 0; i < counter; ++i)
        movie.nextCharacterId();
    auto sprite = std::make_unique<TKP_TagDefineSprite>();
    EXPECT_TRUE(test::isOk(sprite->loadFromFile(dir / "template.swf")));
    sprite->remapCharacterIds(list, movie);
    // Runs after the renumbering, so a label or placement set by adjust comes too late for it.
    if (adjust)
        adjust(*sprite);
    uint16_t spriteId = sprite->newId();
    movie.addObject(std::move(sprite));
    movie.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, 1, spriteId,
                                                      FMatrix::identity(), std::nullopt, 0, "", 0));
    movie.addObject(std::make_unique<FCTShowFrame>());
    EXPECT_TRUE(test::isOk(movie.saveToBuffer(m.bytes, Twips(11000), Twips(8000), 24, false)));
    EXPECT_TRUE(test::isOk(m.movie.loadFromBytes(m.bytes.data(), m.bytes.size())));
    // The last sprite wins. The template's own sprites are written before the wrapper that uses
    // them, so this is the wrapper.
    for (const auto& t : m.movie.tags())
        if (auto* s = dynamic_cast<const TKP_TagDefineSprite*>(t.get()))
            m.sprite = s;
}

TEST(SwfMerge, TemplateSpriteIsRenumberedFromTheMovieCounter) {
    Bytes shape = test::defineShape(3, 2, {bitmapFill(1)}, {});
    Bytes file = test::fws(
        cat({tag(36, bitmapBody(1)), tag(32, shape), tag(26, test::placeObject2(1, 2, kIdentity)),
             test::showFrame(), test::showFrame(), test::endTag()}));
    ConversionList list;
    Merged m;
    mergeAsSprite(m, file, 40, list);
    // With the counter at 40 the wrapper takes 41, the bitmap 42 and the shape 43. The wrapper has
    // no ID in the template, so it is not in the list.
    EXPECT_EQ(list, (ConversionList{{1, 42}, {2, 43}}));

    // The definitions come before the sprite, which holds the placement and frames.
    ASSERT_EQ(codesOf(m.movie), (std::vector<uint16_t>{36, 32, 39, 26, 1}));
    const auto& tags = m.movie.tags();
    EXPECT_EQ(idOf(*tags[0]), 42);
    EXPECT_EQ(idOf(*tags[1]), 43);
    Bytes expectedShape = test::defineShape(3, 43, {bitmapFill(42)}, {});
    EXPECT_EQ(tags[1]->data(), expectedShape) << "the bitmap fill names the new bitmap ID";
    ASSERT_NE(m.sprite, nullptr);
    EXPECT_EQ(m.sprite->oldId(), 41);
    EXPECT_EQ(codesOf(*m.sprite->parser()), (std::vector<uint16_t>{26, 1, 1}));
    EXPECT_EQ(idOf(*m.sprite->parser()->tags()[0], 3), 43);
    EXPECT_EQ(idOf(*tags[3], 3), 41);

    // A small bitmap keeps the long record header the writer uses for bitmaps.
    const size_t firstTag = 8 + 10 + 4;
    // A length field of 63 means that a four-byte length follows, although this body would fit the
    // short form.
    EXPECT_EQ(m.bytes[firstTag] | m.bytes[firstTag + 1] << 8, 36 << 6 | 63);
    test::expectOutsideParserAccepts(m.bytes, "merged_template.swf");
}

TEST(SwfMerge, WrapperWritesLabelAndPlacementBeforeTheControlTags) {
    Bytes file = test::fws(cat({tag(12, {0x07, 0x00}), tag(32, test::defineShape(3, 2, {}, {})),
                                tag(76, cat({u16(2), u16(2), str("Foo"), u16(0), str("Main")})),
                                test::showFrame(), test::endTag()}));
    ConversionList list;
    Merged m;
    mergeAsSprite(m, file, 5, list, [](TKP_TagDefineSprite& s) {
        s.setFrameLabel("bp|1$sc$");
        s.setPlaceObject(std::make_unique<FCTPlaceObject2>(
            false, false, true, false, 5, 2, FMatrix::identity(), std::nullopt, 0, "", 0));
    });
    ASSERT_NE(m.sprite, nullptr);
    // The template holds neither the label (43) nor the placement (26); both come from the wrapper
    // and stand before the tags of the first frame. The shape has moved out into the movie.
    const TKP_Parser& inner = *m.sprite->parser();
    ASSERT_EQ(codesOf(inner), (std::vector<uint16_t>{43, 26, 12, 76, 1}));
    EXPECT_EQ(inner.tags()[0]->data(), str("bp|1$sc$"));
    EXPECT_EQ(inner.tags()[2]->data(), (Bytes{0x07, 0x00})) << "DoAction unchanged";
    // The bound character is translated; the main timeline binding stays 0.
    EXPECT_EQ(inner.tags()[3]->data(), cat({u16(2), u16(7), str("Foo"), u16(0), str("Main")}));
    // The counter stood at 5, so the wrapper took 6 and the shape 7; ID 0 gets no entry.
    EXPECT_EQ(list, (ConversionList{{2, 7}}));
    test::expectOutsideParserAccepts(m.bytes, "wrapper_label.swf");
}

TEST(SwfMerge, SymbolClassAndAssetTagsTranslateEveryId) {
    // Without a wrapper in play the counter starts at 1. The imported IDs 3 and 4 come first in
    // the file and take 1 and 2; the shape, old ID 2, takes 3. The file has no End tag and must
    // still load.
    Bytes file = test::fws(cat({
        tag(57, cat({str("lib.swf"), u16(2), u16(3), str("A"), u16(4), str("B")})),
        tag(32, test::defineShape(3, 2, {}, {})),
        tag(56, cat({u16(2), u16(2), str("S"), u16(3), str("A")})),
        tag(76, cat({u16(2), u16(4), str("CB"), u16(2), str("CS")})),
        tag(26, test::placeObject2(1, 4, kIdentity)),
        test::showFrame(),
    }));
    TKP_Parser p;
    ASSERT_TRUE(test::isOk(p.loadFromBytes(file.data(), file.size())));
    FObjCollection movie;
    ConversionList list;
    // File order matters: a placement or symbol looks up IDs that the definitions before it have
    // put into the list.
    for (const auto& t : p.tags())
        t->remapCharacterIds(list, movie);
    EXPECT_EQ(list, (ConversionList{{3, 1}, {4, 2}, {2, 3}}));
    const auto& tags = p.tags();
    EXPECT_EQ(tags[0]->data(), cat({str("lib.swf"), u16(2), u16(1), str("A"), u16(2), str("B")}));
    EXPECT_EQ(tags[2]->data(), cat({u16(2), u16(3), str("S"), u16(1), str("A")}));
    EXPECT_EQ(tags[3]->data(), cat({u16(2), u16(2), str("CB"), u16(3), str("CS")}));
    EXPECT_EQ(idOf(*tags[4], 3), 2);
    // Imports and exports belong with the definitions, before a wrapper sprite.
    EXPECT_FALSE(tags[0]->isControl());
    EXPECT_FALSE(tags[2]->isControl());
    EXPECT_TRUE(tags[3]->isControl());
}

TEST(SwfMerge, NestedSpriteAndItsPlacementsAreRenumbered) {
    // A sprite body is its ID, a frame count and a tag list with an End tag of its own.
    Bytes nested = cat({u16(2), u16(1), tag(26, test::placeObject2(1, 1, kIdentity)),
                        test::showFrame(), test::endTag()});
    Bytes file = test::fws(
        cat({tag(32, test::defineShape(3, 1, {}, {})), tag(39, nested),
             tag(26, test::placeObject2(1, 2, kIdentity)), test::showFrame(), test::endTag()}));
    ConversionList list;
    Merged m;
    mergeAsSprite(m, file, 0, list);
    EXPECT_EQ(list, (ConversionList{{1, 2}, {2, 3}}));
    ASSERT_EQ(codesOf(m.movie), (std::vector<uint16_t>{32, 39, 39, 26, 1}));
    auto* first = dynamic_cast<const TKP_TagDefineSprite*>(m.movie.tags()[1].get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->oldId(), 3);
    // The nested tag list is translated with the same list as the outer one: the shape it places
    // is 2 here too.
    EXPECT_EQ(idOf(*first->parser()->tags()[0], 3), 2);
    EXPECT_EQ(m.sprite->oldId(), 1);
    EXPECT_EQ(idOf(*m.sprite->parser()->tags()[0], 3), 3);
    test::expectOutsideParserAccepts(m.bytes, "nested_sprite.swf");
}

TEST(SwfMerge, PlacementsOfCharactersNotKeptAreDropped) {
    // DefineText (11) is not kept, so nothing may be placed under its old ID,
    // which would name another character of the movie.
    Bytes text = cat({u16(1), test::rect(5, 0, 0, 0, 0), kIdentity, u8(0), u8(0), u8(0)});
    Bytes file = test::fws(
        cat({tag(11, text), tag(26, test::placeObject2(1, 1, kIdentity)),
             tag(32, test::defineShape(3, 2, {}, {})), tag(26, test::placeObject2(2, 2, kIdentity)),
             test::showFrame(), test::endTag()}));
    ConversionList list;
    Merged m;
    mergeAsSprite(m, file, 10, list);
    ASSERT_NE(m.sprite, nullptr);
    ASSERT_EQ(codesOf(*m.sprite->parser()), (std::vector<uint16_t>{26, 1}));
    // The text was given no ID: the wrapper has 11 and the shape follows directly with 12.
    EXPECT_EQ(idOf(*m.sprite->parser()->tags()[0], 3), 12);
    EXPECT_EQ(idOf(*m.sprite->parser()->tags()[0], 1), 2) << "the kept placement's depth";
}

TEST(SwfMerge, PlaceObject3WithClassNameKeepsTheName) {
    // 0x06 says that a character and a matrix are present, 0x08 in the second byte that a class
    // name is. The name stands between depth and ID, so the ID moves from offset 4 to 8 for "Cls"
    // and its terminator.
    Bytes body = cat({u8(0x06), u8(0x08), u16(3), str("Cls"), u16(2), kIdentity});
    auto t = readerTag(70, body);
    FObjCollection movie;
    ConversionList list{{2, 43}};
    t->remapCharacterIds(list, movie);
    EXPECT_EQ(t->data(), cat({u8(0x06), u8(0x08), u16(3), str("Cls"), u16(43), kIdentity}));
    EXPECT_TRUE(t->used());

    // Without a class name the ID follows the depth.
    auto plain = readerTag(70, cat({u8(0x02), u8(0x00), u16(3), u16(2)}));
    plain->remapCharacterIds(list, movie);
    EXPECT_EQ(plain->data(), cat({u8(0x02), u8(0x00), u16(3), u16(43)}));

    // A name that runs past the tag: dropped, nothing patched.
    Bytes cut = {0x06, 0x08, 3, 0, 'C', 'l'};
    auto bad = readerTag(70, cut);
    bad->remapCharacterIds(list, movie);
    EXPECT_FALSE(bad->used());
    EXPECT_EQ(bad->data(), cut);
}

// A DefineButton2 body from its records and its condition actions.
Bytes button2(uint16_t id, const std::vector<Bytes>& records, const Bytes& actions) {
    Bytes recs;
    for (const Bytes& r : records)
        recs << r;
    // The offset counts from its own field: its two bytes, the records and the zero byte that ends
    // them. 0 means that there are no actions.
    uint16_t offset = actions.empty() ? 0 : uint16_t(2 + recs.size() + 1);
    return cat({u16(id), u8(0), u16(offset), recs, u8(0), actions});
}

TEST(SwfMerge, ButtonRecordsAreWalkedPastEveryFilterKind) {
    // Each filter has its own length, and some depend on counts inside the filter. The colour
    // matrix has 20 floats, 80 bytes. The 3 x 3 convolution has divisor, bias, nine floats, a
    // colour and a flags byte. The gradient glow has two colours and two ratios, ten bytes, before
    // its fixed 19. One wrong size and the walk would lose the records behind it.
    Bytes colorMatrix = cat({u8(6), Bytes(80, 0x3F)});
    Bytes convolution = cat({u8(5), u8(3), u8(3), Bytes(4 + 4 + 36 + 4, 0x11), u8(0)});
    Bytes gradientGlow = cat({u8(4), u8(2), Bytes(10, 0x22), Bytes(19, 0)});
    Bytes blur = cat({u8(1), Bytes(9, 0)});
    auto record = [&](uint8_t flags, uint16_t character, uint16_t depth, const Bytes& extra) {
        return cat({u8(flags), u16(character), u16(depth), kIdentity, kNoCxform, extra});
    };
    Bytes filters = cat({u8(4), colorMatrix, convolution, gradientGlow, blur});
    // 0x10 announces the filter list and 0x20 the blend mode byte after it. Putting this record
    // first makes the others reachable only if each filter was measured right.
    Bytes rec1 = record(0x01 | 0x10 | 0x20, 2, 1, cat({filters, u8(3)}));
    Bytes rec2 = record(0x08, 7, 2, {});
    Bytes rec3 = record(0x02, 2, 3, {});
    Bytes actions = cat({u16(0), u16(0x0008), u8(0)});
    auto t = readerTag(34, button2(5, {rec1, rec2, rec3}, actions));

    FObjCollection movie;
    ConversionList list{{2, 43}};
    t->remapCharacterIds(list, movie);
    ASSERT_TRUE(t->used());
    // Record 2 names a character the file never defined: it is left out and
    // the action offset follows.
    Bytes expected = button2(
        1, {record(0x01 | 0x10 | 0x20, 43, 1, cat({filters, u8(3)})), record(0x02, 43, 3, {})},
        actions);
    // Dropping record 2 takes seven bytes out, so the action offset is smaller by 7. The button
    // itself takes ID 1, the first of this movie.
    EXPECT_EQ(t->data(), expected);
    EXPECT_EQ(list.back(), (TKP_IdPair{5, 1}));

    // An unknown filter ID cannot be walked: the button is dropped.
    Bytes unknown = record(0x01 | 0x10, 2, 1, cat({u8(1), u8(9), Bytes(30, 0)}));
    auto bad = readerTag(34, button2(6, {unknown}, {}));
    bad->remapCharacterIds(list, movie);
    EXPECT_FALSE(bad->used());
}

// DefineEditText body: bounds, flags, then the optional fields in order.
Bytes editText(uint8_t flags1, uint8_t flags2, const Bytes& fields) {
    return cat({u16(3), test::rect(12, 0, 2000, 0, 400), u8(flags1), u8(flags2), fields, str("v"),
                str("Hi")});
}

TEST(SwfMerge, ReplaceFontPointsTheTextAtTheMovieFont) {
    struct Case {
        const char* name;
        uint8_t flags1, flags2;
        Bytes before, after;
    };
    const uint8_t hasText = 0x80, hasFont = 0x01, hasColor = 0x04, hasClass = 0x80;
    // The size 12 becomes 240 twips, and the colour argument 0xFFFF0000, alpha first, becomes the
    // bytes FF 00 00 FF. Without a colour flag the bytes after the height are left alone. A font
    // class name shifts the height, so the patch has to step over it. Without a font neither font
    // nor colour changes.
    const Case cases[] = {
        {"font and colour", uint8_t(hasText | hasFont | hasColor), 0,
         cat({u16(4), u16(200), Bytes{0, 0, 0xFF, 0x80}}),
         cat({u16(7), u16(240), Bytes{0xFF, 0, 0, 0xFF}})},
        {"font without colour", uint8_t(hasText | hasFont), 0,
         cat({u16(4), u16(200), Bytes{0x12, 0x34}}), cat({u16(7), u16(240), Bytes{0x12, 0x34}})},
        {"font class before the height", uint8_t(hasText | hasFont | hasColor), hasClass,
         cat({u16(4), str("FontCls"), u16(200), Bytes{1, 2, 3, 4}}),
         cat({u16(7), str("FontCls"), u16(240), Bytes{0xFF, 0, 0, 0xFF}})},
        {"no font", uint8_t(hasText | hasColor), 0, Bytes{1, 2, 3, 4}, Bytes{1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        auto t = readerTag(37, editText(c.flags1, c.flags2, c.before));
        t->replaceFont(7, 12, 0xFFFF0000);
        // Bit 0x40 of the second flag byte is set in every case, also when there is no font to
        // replace.
        EXPECT_EQ(t->data(), editText(c.flags1, uint8_t(c.flags2 | 0x40), c.after)) << c.name;

        // A later renumbering leaves the replaced font alone.
        FObjCollection movie;
        // Both the new font and the old one have an entry, so a translation of either would show.
        ConversionList list{{7, 99}, {4, 98}};
        t->remapCharacterIds(list, movie);
        Bytes expected = editText(c.flags1, uint8_t(c.flags2 | 0x40), c.after);
        expected[0] = 1;
        EXPECT_EQ(t->data(), expected) << c.name;
    }

    // Without a replacement the font is translated.
    auto t = readerTag(37, editText(hasFont, 0, cat({u16(4), u16(200)})));
    FObjCollection movie;
    ConversionList list{{4, 98}};
    t->remapCharacterIds(list, movie);
    // The font ID is nine bytes from the end: ID and height take four, "v" two and "Hi" three with
    // their terminators.
    EXPECT_EQ(idOf(*t, t->length() - 9), 98);
}

TEST(SwfMerge, ReplacedFontsAreNotWritten) {
    auto font = readerTag(48, cat({u16(1), u8(0), u8(0), u8(1), u8('F'), u16(0)}));
    auto font3 = readerTag(75, cat({u16(2), u8(0), u8(0), u8(1), u8('G'), u16(0)}));
    font->replaceFont(7, 12, 0);
    font3->replaceFont(7, 12, 0);
    FSWFStream out;
    font->writeToStream(out);
    font3->writeToStream(out);
    // Not even a record header may be written, or the movie would hold an empty font tag.
    EXPECT_EQ(out.getSize(), 0u);
}

TEST(SwfMerge, RecolouringRewritesTheStylesOnly) {
    using test::defineShape;
    using test::styleArrays;
    const Bytes white3 = solidFill({0xFF, 0xFF, 0xFF});
    const Bytes white4 = solidFill({0xFF, 0xFF, 0xFF, 0xFF});
    const Bytes halfWhite = solidFill({0xFF, 0xFF, 0xFF, 0x80});
    const Bytes red3 = solidFill({0x11, 0x22, 0x33});
    const Bytes red4 = solidFill({0x11, 0x22, 0x33, 0xFF});
    // The colour value has red in its low byte, so 0x00332211 is written as 11 22 33.
    const uint32_t color = 0x00332211; // 0x00BBGGRR
    // 0x20 selects the miter join, which adds a two-byte limit, here 3.0 in 8.8 form, ahead of the
    // colour. A walker that misses it reads the colour from the wrong place.
    auto line4 = [](uint16_t width, const Bytes& color) {
        return cat({u16(width), u8(0x20), u8(0), u16(3 << 8), color}); // miter join
    };
    // 0x08 says that a fill style takes the place of the colour, so the fill operation reaches it
    // and the line colour one must not.
    auto fillLine4 = [](uint16_t width, const Bytes& fill) {
        return cat({u16(width), u8(0x08), u8(0), fill});
    };
    struct Case {
        const char* name;
        int version;
        bool (*op)(TKP_Tag&, uint32_t);
        uint32_t value;
        Bytes before, after;
    };
    auto fillOp = [](TKP_Tag& t, uint32_t c) { return setShapeFillColor(t, c); };
    auto lineColorOp = [](TKP_Tag& t, uint32_t c) { return setShapeLineColor(t, c); };
    auto widthOp = [](TKP_Tag& t, uint32_t w) { return setShapeLineWidth(t, int(w)); };
    // The fill operation replaces only opaque white: half-transparent white and bitmap fills stay.
    // The width applies to each line style, filled ones included, and is given in pixels, so 5 is
    // written as 100. Styles that a style change record brings along are rewritten too.
    const Case cases[] = {
        {"shape 1 white fill", 1, fillOp, color,
         defineShape(1, 1, {white3, bitmapFill(9)}, {cat({u16(20), Bytes{1, 2, 3}})}),
         defineShape(1, 1, {red3, bitmapFill(9)}, {cat({u16(20), Bytes{1, 2, 3}})})},
        {"shape 3 opaque white only", 3, fillOp, color, defineShape(3, 1, {white4, halfWhite}, {}),
         defineShape(3, 1, {red4, halfWhite}, {})},
        {"new styles in a style change", 3, fillOp, color,
         defineShape(3, 1, {halfWhite}, {}, styleArrays({white4}, {})),
         defineShape(3, 1, {halfWhite}, {}, styleArrays({red4}, {}))},
        {"shape 1 line colour", 1, lineColorOp, color,
         defineShape(1, 1, {white3}, {cat({u16(20), Bytes{1, 2, 3}})}),
         defineShape(1, 1, {white3}, {cat({u16(20), Bytes{0x11, 0x22, 0x33}})})},
        {"shape 4 line colour", 4, lineColorOp, color,
         defineShape(4, 1, {}, {line4(40, {1, 2, 3, 4}), fillLine4(60, white4)}),
         defineShape(4, 1, {}, {line4(40, {0x11, 0x22, 0x33, 0xFF}), fillLine4(60, white4)})},
        {"shape 4 line fill", 4, fillOp, color,
         defineShape(4, 1, {}, {line4(40, {1, 2, 3, 4}), fillLine4(60, white4)}),
         defineShape(4, 1, {}, {line4(40, {1, 2, 3, 4}), fillLine4(60, red4)})},
        {"shape 4 line width", 4, widthOp, 5,
         defineShape(4, 1, {}, {line4(40, {1, 2, 3, 4}), fillLine4(60, white4)}),
         defineShape(4, 1, {}, {line4(100, {1, 2, 3, 4}), fillLine4(100, white4)})},
        {"width in new styles", 3, widthOp, 2,
         defineShape(3, 1, {}, {cat({u16(20), Bytes{1, 2, 3, 4}})},
                     styleArrays({}, {cat({u16(60), Bytes{1, 2, 3, 4}})})),
         defineShape(3, 1, {}, {cat({u16(40), Bytes{1, 2, 3, 4}})},
                     styleArrays({}, {cat({u16(40), Bytes{1, 2, 3, 4}})}))},
    };
    const uint16_t codes[] = {0, 2, 22, 32, 83};
    for (const Case& c : cases) {
        auto t = readerTag(codes[c.version], c.before);
        EXPECT_TRUE(c.op(*t, c.value)) << c.name;
        EXPECT_EQ(t->data(), c.after) << c.name;

        // The same body cut short is left as it was.
        Bytes cut(c.before.begin(), c.before.end() - 2);
        auto bad = readerTag(codes[c.version], cut);
        // The cut is at the end, so the styles in front can still be read. A patch made on the way
        // must not remain when the walk fails later.
        EXPECT_FALSE(c.op(*bad, c.value)) << c.name;
        EXPECT_EQ(bad->data(), cut) << c.name;
    }
    auto notShape = readerTag(12, {0});
    EXPECT_FALSE(setShapeFillColor(*notShape, color));
}

TEST(SwfMerge, ShapeWhoseStylesCannotBeWalkedIsDropped) {
    Bytes shape = test::defineShape(3, 2, {bitmapFill(1), cat({u8(0x77)})}, {});
    auto t = readerTag(32, shape);
    FObjCollection movie;
    ConversionList list{{1, 5}};
    t->remapCharacterIds(list, movie);
    EXPECT_FALSE(t->used());
    EXPECT_EQ(list.back(), (TKP_IdPair{2, 1})) << "its ID is still taken";
}

// Equal scales and opposite skews make a pure turn and scale without shear. b is RotateSkew0, in
// 16.16 like a.
Bytes placeWithMatrix(bool hasScale, int32_t a, bool hasRotate, int32_t b, int32_t tx, int32_t ty) {
    return test::placeObject2(1, 2, test::matrix(hasScale, a, a, hasRotate, b, -b, tx, ty));
}

TEST(SwfMerge, ReadTransformGivesAngleAndScaleWithoutAFlipAtNinetyDegrees) {
    const int32_t c30 = 56756, s30 = 32768; // cos 30, sin 30 in 16.16
    struct Case {
        const char* name;
        Bytes body;
        double angle, scale;
        int x, y;
    };
    // The angle has the opposite sign of RotateSkew0: -sin 30 gives 30. With ScaleX 0 the result
    // must agree with the one for ScaleX 1/65536: -90 next to -89.999, not +90. Translations are
    // in twips and halves go to the even pixel: 230 is 11.5 and gives 12, 250 is 12.5 and gives 12
    // too. An all-zero matrix has no direction or size and reads as angle 0 and scale 1.
    const Case cases[] = {
        {"turned 30 degrees", placeWithMatrix(true, c30, true, -s30, 0, 0), 30, 1, 0, 0},
        {"ScaleX 0, RotateSkew0 1", placeWithMatrix(true, 0, true, 65536, 0, 0), -90, 1, 0, 0},
        {"just short of that", placeWithMatrix(true, 1, true, 65536, 0, 0), -89.999, 1, 0, 0},
        {"ScaleX 0, RotateSkew0 -1", placeWithMatrix(true, 0, true, -65536, 0, 0), 90, 1, 0, 0},
        {"upside down", placeWithMatrix(true, -65536, false, 0, 0, 0), 180, 1, 0, 0},
        {"scaled twice", placeWithMatrix(true, 131072, false, 0, 210, -210), 0, 2, 10, -10},
        {"scaled and turned", placeWithMatrix(true, 2 * c30, true, -2 * s30, 230, 250), 30, 2, 12,
         12},
        {"all zero", placeWithMatrix(true, 0, false, 0, 0, 0), 0, 1, 0, 0},
        {"translation only", placeWithMatrix(false, 0, false, 0, -30, 50), 0, 1, -2, 2},
    };
    for (const Case& c : cases) {
        auto t = readerTag(26, c.body);
        auto* place = dynamic_cast<TKP_TagPlaceObject2*>(t.get());
        ASSERT_NE(place, nullptr);
        TKP_Transform tr;
        tr.alpha = 77;
        ASSERT_TRUE(place->readTransform(tr)) << c.name;
        EXPECT_NEAR(tr.angle, c.angle, 0.002) << c.name;
        EXPECT_NEAR(tr.scale, c.scale, 1e-4) << c.name;
        EXPECT_EQ(tr.x, c.x) << c.name;
        EXPECT_EQ(tr.y, c.y) << c.name;
        EXPECT_EQ(tr.alpha, 77) << c.name << ": no colour transform keeps alpha";
    }
}

TEST(SwfMerge, ReadTransformKeepsWhatTheTagLacks) {
    Bytes addOnly = BitPacker()
                        .bits(1, 1)
                        .bits(0, 1)
                        .bits(4, 4)
                        .bits(1, 4)
                        .bits(1, 4)
                        .bits(1, 4)
                        .bits(1, 4)
                        .done();
    struct Case {
        const char* name;
        Bytes body;
        int alpha;
    };
    // Flags 0x0A: a character and a colour transform but no matrix, so position, scale and angle
    // keep their start values. Alpha is in 1/256; a transform without multiply terms sets it to
    // 256 and does not leave the 0 from before.
    const Case cases[] = {
        {"half alpha", cat({u8(0x0A), u16(1), u16(2), test::cxformMult(256, 256, 256, 128)}), 128},
        {"add terms only", cat({u8(0x0A), u16(1), u16(2), addOnly}), 256},
    };
    for (const Case& c : cases) {
        auto t = readerTag(26, c.body);
        TKP_Transform tr{5, 6, 1.5, 33.0, 0};
        ASSERT_TRUE(static_cast<TKP_TagPlaceObject2&>(*t).readTransform(tr)) << c.name;
        EXPECT_EQ(tr.x, 5);
        EXPECT_EQ(tr.y, 6);
        EXPECT_EQ(tr.scale, 1.5);
        EXPECT_EQ(tr.angle, 33.0);
        EXPECT_EQ(tr.alpha, c.alpha) << c.name;
    }
    // A matrix cut short: false, nothing changed.
    Bytes cut = placeWithMatrix(true, 65536, true, 65536, 0, 0);
    // Flags, depth and ID take five bytes, so three bytes of the matrix remain and the reader runs
    // out within its scale terms.
    cut.resize(8);
    auto t = readerTag(26, cut);
    TKP_Transform tr{5, 6, 1.5, 33.0, 0};
    EXPECT_FALSE(static_cast<TKP_TagPlaceObject2&>(*t).readTransform(tr));
    EXPECT_EQ(tr.x, 5);
    EXPECT_EQ(tr.angle, 33.0);
}

TEST(SwfMerge, ReadPlaceObjectMatrix) {
    Bytes m = test::matrix(true, 131072, 196608, true, 32768, -16384, 210, -30);
    struct Case {
        const char* name;
        Bytes body;
        TKP_PlacementMatrix expected;
    };
    // Both skews change sign: 32768, which is 0.5, gives -0.5, and -16384 gives 0.25. Alpha is on
    // a 255 scale here, unlike readTransform: 128 of 256 is 127.5 and is cut to 127, and 300 is
    // capped at 255. What the tag lacks reads as identity and opaque.
    const Case cases[] = {
        {"matrix and half alpha",
         cat({u8(0x0E), u16(1), u16(2), m, test::cxformMult(256, 256, 256, 128)}),
         {10, -2, 2.0, -0.5, 0.25, 3.0, 127}},
        {"no colour transform",
         cat({u8(0x06), u16(1), u16(2), m}),
         {10, -2, 2.0, -0.5, 0.25, 3.0, 255}},
        {"alpha above one",
         cat({u8(0x0A), u16(1), u16(2), test::cxformMult(256, 256, 256, 300)}),
         {0, 0, 1, 0, 0, 1, 255}},
        {"nothing", cat({u8(0x00), u16(1)}), {0, 0, 1, 0, 0, 1, 255}},
    };
    for (const Case& c : cases) {
        auto t = readerTag(26, c.body);
        TKP_PlacementMatrix out;
        ASSERT_TRUE(readPlaceObjectMatrix(*t, out)) << c.name;
        EXPECT_EQ(out.x, c.expected.x) << c.name;
        EXPECT_EQ(out.y, c.expected.y) << c.name;
        EXPECT_DOUBLE_EQ(out.m11, c.expected.m11) << c.name;
        EXPECT_DOUBLE_EQ(out.m12, c.expected.m12) << c.name;
        EXPECT_DOUBLE_EQ(out.m21, c.expected.m21) << c.name;
        EXPECT_DOUBLE_EQ(out.m22, c.expected.m22) << c.name;
        EXPECT_EQ(out.alpha, c.expected.alpha) << c.name;
    }
    auto other = readerTag(70, cat({u8(0), u8(0), u16(1)}));
    TKP_PlacementMatrix out;
    // Set beforehand to show that the output is reset even when the call returns false, where
    // readTransform would leave it alone.
    out.x = 9;
    EXPECT_FALSE(readPlaceObjectMatrix(*other, out));
    EXPECT_EQ(out.x, 0);
}

TEST(SwfMerge, PlacementPatchAndClone) {
    Bytes body = test::placeObject2(1, 2, kIdentity);
    auto t = readerTag(26, body);
    // The character comes first and the depth second, the reverse of the placeObject2 helper. 300
    // does not fit in one byte, so both bytes of the ID are checked.
    t->setPlacement(300, 7);
    EXPECT_EQ(t->data(), test::placeObject2(7, 300, kIdentity));
    // Flag 0x01 alone moves what is already at the depth. There is no ID field to patch, so only
    // the depth changes.
    auto moveOnly = readerTag(26, cat({u8(0x01), u16(1)}));
    moveOnly->setPlacement(300, 7);
    EXPECT_EQ(moveOnly->data(), cat({u8(0x01), u16(7)}));

    std::unique_ptr<TKP_TagPlaceObject2> copy = clonePlaceObject2Tag(*t);
    EXPECT_EQ(copy->code(), 26);
    EXPECT_EQ(copy->data(), t->data());
    EXPECT_TRUE(copy->used());
}

TEST(SwfMerge, WrapperOfAMissingFileWritesAnEmptySprite) {
    test::TempDir dir;
    TKP_TagDefineSprite sprite;
    EXPECT_FALSE(sprite.loadFromFile(dir / "gone.swf"));
    EXPECT_EQ(sprite.parser()->errorCode(), TKP_Error::FileMissing);
    FObjCollection movie;
    ConversionList list;
    // The wrapper draws ID 1 even though its load failed, but leaves no pair in the list.
    sprite.remapCharacterIds(list, movie);
    EXPECT_TRUE(list.empty());
    FSWFStream out;
    sprite.writeToStream(out);
    // ID 1, no frames and the two zero bytes of the End tag: a valid definition that a placement
    // can still refer to.
    EXPECT_EQ(out.toBytes(), tag(39, cat({u16(1), u16(0), u16(0)})));

    // An empty wrapper that was never loaded writes nothing.
    TKP_TagDefineSprite empty;
    FSWFStream none;
    empty.writeToStream(none);
    EXPECT_EQ(none.getSize(), 0u);
}

TEST(SwfMerge, TagFileFormIsOnlyReadWhenAsked) {
    test::TempDir dir;
    Bytes file = {'K', 'V', 'B'};
    // After the three letters come four 16-bit fields and then plain tags, with no SWF header and
    // no End tag.
    file << u16(0) << u16(1) << u16(0) << u16(0) << tag(26, test::placeObject2(1, 1, kIdentity))
         << test::showFrame();
    test::writeFile(dir / "fade.kvb", file);
    TKP_TagDefineSprite asMovie;
    EXPECT_FALSE(asMovie.loadFromFile(dir / "fade.kvb"));
    EXPECT_EQ(asMovie.parser()->errorCode(), TKP_Error::NotSwf);
    TKP_TagDefineSprite asTagFile;
    EXPECT_TRUE(asTagFile.loadFromFile(dir / "fade.kvb", TKP_Form::TagFile));
    EXPECT_EQ(codesOf(*asTagFile.parser()), (std::vector<uint16_t>{26, 1}));
}

} // namespace
} // namespace sc
