// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bit_writer.h"
#include "flash/swf_button.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_filters.h"
#include "flash/swf_movie.h"
#include "flash/swf_sprite.h"

#include "status_assert.h"
#include "swf_check.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sc;
using sc::test::expectOutsideParserAccepts;
using sc::test::hexBytes;
using sc::test::hexDump;

namespace {

// Pins down the bytes of the control tags, buttons, sprites and filters, and then the movie they
// form together. Each row of the case table builds one tag when it is run, tagBytes writes it to a
// fresh stream, and the header and body are compared as hex. Smaller tests cover blur rounding,
// the order of character IDs and fields that overflow. The last test puts the tags into one movie,
// saves it plain and compressed, and has the outside parser read both files.
const Twips kWidth = Twips::fromPixels(320);
const Twips kHeight = Twips::fromPixels(240);

// Places a new character: the third flag says that an ID is written, the fourth, for a move, is
// off. Matrix and colour transform are left out by passing nullopt, the name by passing an empty
// string.
std::unique_ptr<FCTPlaceObject2> placeNew(uint16_t depth, uint16_t id) {
    return std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id,
                                             FMatrix::identity(), std::nullopt, 0, "", 0);
}

// The forwarding reference lets rows pass a temporary as well as a named tag. A failed write is
// reported here, and the bytes written so far are still returned for the comparison.
template <typename Tag> std::vector<uint8_t> tagBytes(Tag&& tag) {
    FSWFStream s;
    tag.writeToStream(s);
    EXPECT_FALSE(s.failed()) << s.status().message();
    return s.toBytes();
}

// write is a function, not finished bytes, so a row can keep its movie alive in the lambda while a
// sprite or button that refers to it is written.
struct TagCase {
    const char* name;
    std::function<std::vector<uint8_t>()> write;
    const char* bytes; // header and body
};

// A null filter gives a tag without a filter list. Callers may add more filters to the returned
// tag before writing it.
std::unique_ptr<FCTPlaceObject3> placeWithFilter(std::unique_ptr<FFilter> filter) {
    auto p = std::make_unique<FCTPlaceObject3>(false, false, true, false, 5, 12,
                                               FMatrix::identity(), std::nullopt, 0, "", 0);
    if (filter)
        p->addFilter(std::move(filter));
    return p;
}

// The expected bytes start with the header word, low byte first. For the background colour, 43 02
// is 0x0243, code 9 with 3 body bytes: the alpha of the RGBA colour is dropped.
std::vector<TagCase> tagCases() {
    return {
        {"ShowFrame", [] { return tagBytes(FCTShowFrame()); }, "40 00"},
        {"SetBackgroundColor from RGBA",
         [] { return tagBytes(FCTSetBackgroundColor(FColor::createRGBA(1, 2, 3, 4))); },
         "43 02 01 02 03"},
        {"DoAction",
         [] {
             // Each push takes 6 bytes: 96, the 16-bit length 3, the type 00 for a string, the
             // letter and its terminator. 1D stands alone without a length, and a 00 ends the
             // list, so the body has 6 + 6 + 1 + 1 = 14 bytes.
             FCTDoAction a;
             a.addAction(std::make_unique<FActionPush>("a"));
             a.addAction(std::make_unique<FActionPush>("b"));
             a.addAction(std::make_unique<FActionSetVariable>());
             return tagBytes(a);
         },
         "0E 03 96 03 00 00 61 00 96 03 00 00 62 00 1D 00"},
        {"FrameLabel", [] { return tagBytes(FCTFrameLabel("F0")); }, "C3 0A 46 30 00"},
        {"PlaceObject2 new character",
         [] {
             // Flags 06 stand for character and matrix. Depth 5 and ID 12 follow, and the identity
             // matrix shrinks to a single 00 byte.
             return tagBytes(FCTPlaceObject2(false, false, true, false, 5, 12, FMatrix::identity(),
                                             std::nullopt, 0, "", 0));
         },
         "86 06 06 05 00 0C 00 00"},
        {"PlaceObject2 move with a matrix",
         [] {
             // Flags 05 stand for matrix and move. A move keeps the character at that depth, so no
             // ID is written.
             return tagBytes(FCTPlaceObject2(false, false, false, true, 3, 0, FMatrix::identity(),
                                             std::nullopt, 0, "", 0));
         },
         "84 06 05 03 00 00"},
        {"PlaceObject2 HasCharacter is the caller's flag",
         [] {
             // ID 77 is passed but its flag is off, so neither the ID nor the flag may appear.
             // Only the empty flags byte and the depth remain.
             return tagBytes(FCTPlaceObject2(false, false, false, false, 3, 77, std::nullopt,
                                             std::nullopt, 0, "", 0));
         },
         "83 06 00 03 00"},
        {"PlaceObject2 every field",
         [] {
             // 7E sets each of the flags this tag has except move. The fields follow in the order
             // of the arguments: depth, ID, matrix, colour transform, ratio, name, clip depth.
             return tagBytes(FCTPlaceObject2(true, true, true, false, 1, 2, FMatrix::identity(),
                                             FCXFormWAlpha(), 7, "tr", 9));
         },
         "8E 06 7E 01 00 02 00 00 04 07 00 74 72 00 09 00"},
        {"PlaceObject3 without filters", [] { return tagBytes(*placeWithFilter(nullptr)); },
         "87 11 06 00 05 00 0C 00 00"},
        {"PlaceObject3 with a blur",
         [] { return tagBytes(*placeWithFilter(std::make_unique<FBlurFilter>(7, 5))); },
         "92 11 06 01 05 00 0C 00 00 01 "
         "01 00 00 06 00 00 00 04 00 18"},
        {"PlaceObject3 with a drop shadow",
         [] {
             // The angle goes in as degrees and out as 16.16 radians: 45 degrees is 0.7854, or 0F
             // C9 00 00. Strength is a percentage written as 8.8 fixed point, so 100 becomes 00
             // 01.
             return tagBytes(*placeWithFilter(std::make_unique<FDropShadowFilter>(
                 FColor::createRGBA(0, 0, 0, 255), 2, 2, 45, 2, 100, false, false)));
         },
         "A0 11 06 01 05 00 0C 00 00 01 "
         "00 00 00 00 FF 00 00 02 00 00 00 02 00 0F C9 00 00 00 00 02 00 00 01 23"},
        {"PlaceObject3 with a strong inner knockout shadow",
         [] {
             // 250 percent is 2.5, written 80 02. The inner and knockout flags set the two top
             // bits of the last byte, which turns the 23 of the row above into E3. A colour given
             // without alpha is written as opaque.
             return tagBytes(*placeWithFilter(std::make_unique<FDropShadowFilter>(
                 FColor(255, 0, 0), 4, 6, 0, 0, 250, true, true)));
         },
         "A0 11 06 01 05 00 0C 00 00 01 "
         "00 FF 00 00 FF 00 00 04 00 00 00 06 00 00 00 00 00 00 00 00 00 80 02 E3"},
        {"RemoveObject2", [] { return tagBytes(FCTRemoveObject2(3)); }, "02 07 03 00"},
        {"StartSound", [] { return tagBytes(FCTStartSound(5, FSoundInfo())); }, "C3 03 05 00 00"},
        {"FileAttributes",
         [] { return tagBytes(FCTFileAttributes(FCTFileAttributes::kActionScript3)); },
         "44 11 08 00 00 00"},
        {"SymbolClass of the main timeline", [] { return tagBytes(FCTSymbolClass(0, "sc")); },
         "07 13 01 00 00 00 73 63 00"},
        {"DefineButton2 with one record",
         [] {
             FObjCollection movie;
             FDTDefineButton2 button(movie, 0);
             // The fourth flag is bit 0 of the record's state byte. With no actions added the
             // ActionOffset stays 0. The outside parser refuses a button that has an offset but no
             // action there.
             button.addRecord(FButtonRecord2(false, false, false, true, 1, 1, FMatrix::identity(),
                                             FCXFormWAlpha()));
             return tagBytes(button);
         },
         // ID 1, flags, ActionOffset 0, record of 7 bytes, end flag
         "8D 08 01 00 00 00 00 01 01 00 01 00 00 04 00"},
        {"DefineSprite",
         [] {
             // The movie supplies the sprite's ID, here 1, because nothing else has taken one.
             FObjCollection movie;
             FDTSprite sprite(movie);
             sprite.addObject(std::make_unique<FCTFrameLabel>("p"));
             sprite.addObject(placeNew(1, 7));
             sprite.addObject(std::make_unique<FCTShowFrame>());
             sprite.addObject(std::make_unique<FCTRemoveObject2>(1));
             sprite.addObject(std::make_unique<FCTShowFrame>());
             // The count comes from the ShowFrame tags added so far. It is written right after the
             // ID as 02 00, ahead of the nested tags, which have their own headers and finish with
             // an End tag.
             EXPECT_EQ(sprite.frameCount(), 2);
             return tagBytes(sprite);
         },
         "DA 09 01 00 02 00 C2 0A 70 00 86 06 06 01 00 07 00 00 40 00 02 07 01 00 40 00 00 00"},
    };
}

} // namespace

TEST(SwfControlTags, CaseTable) {
    for (const TagCase& c : tagCases())
        EXPECT_EQ(hexDump(c.write()), hexDump(hexBytes(c.bytes))) << c.name;
}

TEST(SwfControlTags, BlurRoundsDownToEven) {
    // The rounding happens in the constructor, so the getters already show the values that will be
    // written. Even values and zero pass unchanged.
    FBlurFilter blur(7, 5);
    EXPECT_EQ(blur.blurX(), 6);
    EXPECT_EQ(blur.blurY(), 4);
    FBlurFilter even(8, 0);
    EXPECT_EQ(even.blurX(), 8);
    EXPECT_EQ(even.blurY(), 0);
}

TEST(SwfControlTags, ButtonAndSpriteTakeIdsInOrder) {
    FObjCollection movie;
    // Sprites and buttons draw from one counter in the movie, starting at 1. The ID is taken on
    // construction, without addObject, so the order of construction decides it.
    FDTSprite a(movie);
    FDTDefineButton2 b(movie, 0);
    FDTSprite c(movie);
    EXPECT_EQ(a.characterId(), 1);
    EXPECT_EQ(b.characterId(), 2);
    EXPECT_EQ(c.characterId(), 3);
}

TEST(SwfControlTags, OverfullFieldsFailTheStream) {
    const std::vector<std::pair<const char*, std::function<void(FSWFStream&)>>> cases = {
        {"256 filters",
         [](FSWFStream& s) {
             // The filter count is a single byte in the tag, so 255 is the most a list can hold.
             // It must fail rather than wrap to 0.
             auto p = placeWithFilter(nullptr);
             for (int i = 0; i < 256; ++i)
                 p->addFilter(std::make_unique<FBlurFilter>(2, 2));
             p->writeToStream(s);
         }},
        {"drop shadow strength beyond FIXED8",
         [](FSWFStream& s) {
             // 25600 percent is 256.0, and signed 8.8 fixed point ends just below 128.
             FDropShadowFilter(FColor(), 2, 2, 0, 0, 25600, false, false).writeToStream(s);
         }},
    };
    for (const auto& [name, write] : cases) {
        FSWFStream s;
        write(s);
        EXPECT_TRUE(s.failed()) << name;
    }
}

// Every control tag, the button and nested sprites in one movie, through the
// outside parser in both file forms.
TEST(SwfControlTags, MovieOfEveryTagIsAccepted) {
    // The movie is built afresh for each form, so the IDs start at 1 both times.
    for (bool compressed : {false, true}) {
        FObjCollection movie;
        movie.setVersion(10);
        // FileAttributes has to be the first tag of a movie.
        movie.addObject(std::make_unique<FCTFileAttributes>(FCTFileAttributes::kActionScript3));
        movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));

        auto inner = std::make_unique<FDTSprite>(movie);
        inner->addObject(std::make_unique<FCTShowFrame>());
        // The movie owns the sprite from here on. The returned pointer is how later tags get its
        // ID, as inner is empty after the move.
        auto* innerSprite = movie.addObject(std::move(inner));

        auto sprite = std::make_unique<FDTSprite>(movie);
        // The label holds UTF-8 bytes, and the parser refuses labels that are not UTF-8. The
        // characters after the escapes must not be hex digits, or the compiler would read them as
        // part of the escape.
        sprite->addObject(std::make_unique<FCTFrameLabel>("bf|\xC3\xA9t\xC3\xA9$sc$"));
        // Nests the first sprite in the second, which works because its definition is already in
        // the movie. The matrix has a negative translation, so the signed fields are used too.
        sprite->addObject(std::make_unique<FCTPlaceObject2>(
            false, false, true, false, 1, innerSprite->characterId(),
            FMatrix(true, Fixed16::one(), Fixed16::one(), true, 30, 0, Twips(200), Twips(-100)),
            FCXFormWAlpha(false, true, Fixed8(256), Fixed8(256), Fixed8(256), Fixed8(128), 0, 0, 0,
                          0),
            0, "slideimg", 0));
        sprite->addObject(std::make_unique<FCTShowFrame>());
        sprite->addObject(std::make_unique<FCTRemoveObject2>(1));
        sprite->addObject(std::make_unique<FCTShowFrame>());
        auto* outerSprite = movie.addObject(std::move(sprite));

        auto button = std::make_unique<FDTDefineButton2>(movie, 0);
        // One record for each button state, at depths 1 to 4. State 0 sets the last flag and state
        // 3 the first.
        for (int state = 0; state < 4; ++state)
            button->addRecord(FButtonRecord2(state == 3, state == 2, state == 1, state == 0,
                                             innerSprite->characterId(), uint16_t(state + 1),
                                             FMatrix::identity(), FCXFormWAlpha()));
        auto* b = movie.addObject(std::move(button));

        auto place = std::make_unique<FCTPlaceObject3>(
            false, false, true, false, 2, outerSprite->characterId(),
            FMatrix(true, Fixed16::fromDouble(1.5), Fixed16::fromDouble(1.5), false, 0, 0,
                    Twips::fromPixels(10), Twips::fromPixels(20)),
            std::nullopt, 0, "tr", 0);
        // The odd 9 is written as 8. With the shadow added next, the tag has a list of two
        // different filters.
        place->addFilter(std::make_unique<FBlurFilter>(9, 9));
        place->addFilter(std::make_unique<FDropShadowFilter>(FColor::createRGBA(0, 0, 0, 128), 4, 4,
                                                             45, 3, 80, false, false));
        movie.addObject(std::move(place));
        movie.addObject(placeNew(3, b->characterId()));
        // No matrix, no colour transform and an empty name, but with ratio 5 and clip depth 10, so
        // this tag uses the optional fields that the other placements leave out. Depth 4 is still
        // free, after 2 and 3 above.
        movie.addObject(std::make_unique<FCTPlaceObject2>(true, true, true, false, 4,
                                                          innerSprite->characterId(), std::nullopt,
                                                          std::nullopt, 5, "", 10));

        auto action = std::make_unique<FCTDoAction>();
        action->addAction(std::make_unique<FActionPush>("URL"));
        action->addAction(std::make_unique<FActionPush>("https://example.org/\xC3\xBC"));
        // Takes the value and the name pushed above off the stack, so the name has to be pushed
        // first.
        action->addAction(std::make_unique<FActionSetVariable>());
        action->addAction(std::make_unique<FActionPush>(FActionPush::createBoolean(true)));
        movie.addObject(std::move(action));
        movie.addObject(std::make_unique<FCTStartSound>(1, FSoundInfo()));
        // Ties the class name to the outer sprite. ID 0 would mean the main timeline, as in the
        // case table.
        movie.addObject(std::make_unique<FCTSymbolClass>(outerSprite->characterId(), "scslide"));
        movie.addObject(std::make_unique<FCTFrameLabel>("F0"));
        movie.addObject(std::make_unique<FCTShowFrame>());
        movie.addObject(std::make_unique<FCTRemoveObject2>(2));
        movie.addObject(std::make_unique<FCTShowFrame>());
        // Only the movie's own two ShowFrame tags count. Those inside the sprites belong to their
        // own timelines.
        EXPECT_EQ(movie.frameCount(), 2);

        test::TempDir dir;
        // The kept artifact is named after the test and the file. Both passes run in the same
        // test, so the file names have to differ or the second copy would take the name of the
        // first.
        auto file = dir / (compressed ? "every_tag_cws.swf" : "every_tag.swf");
        ASSERT_TRUE(test::isOk(movie.saveToFile(file, kWidth, kHeight, 30, compressed)));
        expectOutsideParserAccepts(file);
    }
}
