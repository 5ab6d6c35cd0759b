// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_edit_text.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_font.h"
#include "flash/swf_movie.h"

#include "status_assert.h"
#include "swf_check.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::expectOutsideParserAccepts;
using sc::test::hexBytes;
using sc::test::hexDump;

namespace {

// The dump covers the record header as well as the body, so the expected strings pin the tag code
// and length too. The check is an EXPECT because ASSERT macros return nothing and cannot be used
// in a function that returns a string; after a failure the bytes are still dumped and compared.
std::string tagHex(FObj& tag) {
    FSWFStream s;
    tag.writeToStream(s);
    EXPECT_FALSE(s.failed()) << s.status().message();
    return hexDump(s.toBytes());
}

} // namespace

// In the expected bytes, 64 09 is the short record header 0x0964: tag code 37 shifted left by six
// plus a body length of 36. A field added to or removed from the body changes that first byte as
// well.
TEST(FDTDefineEditText, EveryField) {
    FObjCollection movie;
    FDTDefineEditText::Fields f;
    f.hasFont = f.hasMaxLength = f.hasTextColor = f.readOnly = true;
    f.multiline = f.wordWrap = f.hasText = f.useOutlines = f.border = f.hasLayout = true;
    f.fontId = 2;
    f.fontHeight = Twips(240);
    f.textColor = FColor(0x11, 0x22, 0x33); // written as RGBA
    f.maxLength = 50;
    f.align = 2;
    f.leftMargin = Twips(40);
    f.rightMargin = Twips(60);
    // A negative value shows the signed 16-bit form: -20 is 0xFFEC, written as EC FF.
    f.leading = Twips(-20);
    f.variableName = "v";
    f.initialText = "H\xC3\xA9";
    FDTDefineEditText text(movie, FRect(Twips(0), Twips(0), Twips(2000), Twips(400)), f);
    EXPECT_EQ(text.getCharacterId(), 1);
    const char* expected = "64 09 01 00"
                           " 60 00 3E 80 00 0C 80" // bounds
                           " EF" // HasText, WordWrap, Multiline, ReadOnly, colour, length, font
                           " 29" // HasLayout, Border, UseOutlines
                           " 02 00 F0 00"                // font, height
                           " 11 22 33 FF"                // colour
                           " 32 00"                      // MaxLength
                           " 02 28 00 3C 00 00 00 EC FF" // layout
                           " 76 00"                      // variable
                           " 48 C3 A9 00";               // text, UTF-8
    EXPECT_EQ(tagHex(text), hexDump(hexBytes(expected)));
}

TEST(FDTDefineEditText, FlagsOffWriteOnlyTheVariable) {
    FObjCollection movie;
    FDTDefineEditText::Fields f;
    f.fontId = 9;                  // not written without HasFont
    f.initialText = "not written"; // nor this without HasText
    // These two need no field of their own, so they show up only as 10 in each flag byte. The body
    // is seven bytes: ID, a two-byte empty rectangle, both flag bytes and the terminator of the
    // empty variable name.
    f.password = true;
    f.noSelect = true;
    FDTDefineEditText text(movie, FRect(), f);
    EXPECT_EQ(tagHex(text), "47 09 01 00 08 00 10 10 00");
}

TEST(FDTDefineEditText, ValuesBeyondTheirFieldsFailTheStream) {
    FObjCollection movie;
    FDTDefineEditText::Fields f;
    f.hasLayout = true;
    // Leading is a signed 16-bit field with 32767 as its largest value. Cutting 40000 to 16 bits
    // would store -25536, so the writer has to fail the stream.
    f.leading = Twips(40000);
    FDTDefineEditText text(movie, FRect(), f);
    FSWFStream s;
    text.writeToStream(s);
    EXPECT_TRUE(s.failed());
}

TEST(FDTDefineEditText, MovieWithAnEmbeddedFont) {
    TKP_FontsList fonts;
    fonts.addFontUse("Verdana", false, false, 0);
    // clearTexts drops collected text and keeps the font use, so the caption added next is all
    // that the font is built from.
    fonts.clearTexts();
    const std::string caption = "Type your name: \xC3\xA9t\xC3\xA9";
    fonts.addText("Verdana", false, false, 0, caption);

    FObjCollection movie;
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));
    std::vector<std::string> errors;
    // The font goes into the movie first, because the edit text needs its ID and should follow the
    // definition it refers to.
    uint16_t fontId = fonts.buildFont(movie, "Verdana", false, false, 0,
                                      [&](const std::string& line) { errors.push_back(line); });
    ASSERT_NE(fontId, 0);
    EXPECT_TRUE(errors.empty());

    FDTDefineEditText::Fields f;
    f.hasFont = f.hasTextColor = f.hasText = f.useOutlines = f.border = f.hasLayout = true;
    f.wordWrap = f.multiline = true;
    f.fontId = fontId;
    f.fontHeight = Twips::fromPixels(20);
    f.textColor = FColor(0, 0, 128);
    f.leftMargin = Twips::fromPixels(4);
    f.rightMargin = Twips::fromPixels(4);
    f.variableName = "name";
    f.initialText = caption;
    auto* text = movie.addObject(std::make_unique<FDTDefineEditText>(
        movie, FRect(Twips(0), Twips(0), Twips::fromPixels(300), Twips::fromPixels(60)), f));
    movie.addObject(
        std::make_unique<FCTPlaceObject2>(false, false, true, false, 1, text->getCharacterId(),
                                          FMatrix(false, Fixed16::one(), Fixed16::one(), false, 0,
                                                  0, Twips::fromPixels(10), Twips::fromPixels(10)),
                                          std::nullopt, 0, "", 0));
    movie.addObject(std::make_unique<FCTShowFrame>());

    sc::test::TempDir dir;
    auto path = dir / "edit_text.swf";
    ASSERT_TRUE(test::isOk(
        movie.saveToFile(path, Twips::fromPixels(320), Twips::fromPixels(80), 30, false)));
    expectOutsideParserAccepts(path);
}
