// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/note.h"

#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/typed_stream.h"
#include "model/project.h"
#include "objects/object_kinds.h"
#include "objects_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::SceneFixture;

// Tests the note object on a bare slide: its skins, glyphs and continue button, the record layouts
// of several versions, and the ways a note is copied. The fixture writes small skins and glyphs
// into a temporary folder and points the global notes folder there, so the colours and margins
// that the tests expect are the ones drawn here. The record tests write a stream field by field
// and read it through the owner's registry, which puts the new object on the slide it is given.
constexpr QRgb kPale = 0xFFF0F0E0;

// Sets the note folder for one scope.
class NotesFolderGuard {
public:
    // The old folder is saved in the initializer list, which runs before the body overwrites the
    // setting.
    explicit NotesFolderGuard(const fs::path& folder) : m_saved(ucommon().notesFolder) {
        ucommon().notesFolder = folder.string() + "/";
    }
    ~NotesFolderGuard() { ucommon().notesFolder = m_saved; }

private:
    std::string m_saved;
};

// The guard is a member of the derived fixture, so it goes before the base's members: the setting
// is restored while the temporary folder object still exists.
struct NoteTest : SceneFixture {
    fs::path notes;
    std::unique_ptr<NotesFolderGuard> notesGuard;

    void SetUp() override {
        // The base set-up comes first because it makes the slide that newNote builds on.
        SceneFixture::SetUp();
        notes = dir / "Notes";
        notesGuard = std::make_unique<NotesFolderGuard>(notes);
        // Classic in white for Normal notes, with margins 12, 10, 14, 16.
        addSkin("Normal", "Classic", "White");
        // Each kind gets a different skin colour folder, matching the colour the note is expected
        // to choose for that kind.
        addSkin("Success", "Classic", "Green");
        addSkin("Error", "Classic", "Red");
        test::savePng(glyph(20, 16), notes / "Normal" / "Glyphs" / "arrow top left.png");
        test::savePng(glyph(20, 16), notes / "Normal" / "Glyphs" / "arrow top bottom.png");
    }

    // The file lies at kind/style/colour/style.png. At the default 100 x 60 the margins 12, 10,
    // 14, 16 put the two markers at (12, 10) and (86, 44).
    void addSkin(const std::string& kind, const std::string& style, const std::string& colour,
                 int w = 100, int h = 60) {
        test::savePng(test::handSkin(w, h, kPale, 12, 10, 14, 16),
                      notes / kind / style / colour / (style + ".png"));
    }
    // Solid blue differs from the pale skin, so a single pixel tells whether the glyph was drawn
    // there.
    static QImage glyph(int w, int h) {
        QImage g = newBitmap(w, h);
        g.fill(0xFF0000FFu);
        return g;
    }

    // Setting the kind is what loads the skin and the defaults; a note that is only constructed
    // has no picture, as the bare one in the overlay test shows.
    TKNote* newNote(uint8_t kind = kNoteNormal) {
        auto* n = TKBase::construct<TKNote>(*slide);
        n->setNumber(1);
        n->setNoteKind(kind);
        return n;
    }
};

// Left wins over top and top over bottom, wherever the words stand in the name. The match is
// case-sensitive: "Left big" gives no position.
TEST(NoteGlyphs, PositionComesFromTheNameLeftFirst) {
    struct Case {
        const char* name;
        uint8_t position;
    };
    for (const Case& c : {Case{"arrow top left", kGlyphLeft}, Case{"arrow top bottom", kGlyphTop},
                          Case{"right hand", kGlyphRight}, Case{"bottom", kGlyphBottom},
                          Case{"center star", kGlyphCenter}, Case{"Left big", kGlyphNone},
                          Case{"plain", kGlyphNone}})
        EXPECT_EQ(glyphPositionFromName(c.name), c.position) << c.name;
}

// A TColor keeps red in its lowest byte, so 0x000000FF is the red of the Error note and 0x00008000
// a mid green.
TEST_F(NoteTest, KindsTakeTheirTextStyleAndColourFromTheSettings) {
    struct Case {
        uint8_t kind;
        const char* caption;
        TColor colour;
    };
    for (const Case& c : {Case{kNoteNormal, "Double click to edit", TColor(0x00FFFFFF)},
                          Case{kNoteSuccess, "Success message", TColor(0x00008000)},
                          Case{kNoteError, "Error message", TColor(0x000000FF)}}) {
        SCOPED_TRACE(c.caption);
        TKNote* n = newNote(c.kind);
        EXPECT_EQ(n->kind(), kKindNote);
        EXPECT_EQ(n->depthCount(), 3);
        EXPECT_EQ(n->noteKind(), c.kind);
        EXPECT_EQ(n->getCaption(), c.caption);
        EXPECT_EQ(n->style(), "Classic");
        EXPECT_EQ(n->glyph(), kNoGlyph);
        EXPECT_EQ(n->color(), c.colour);
        EXPECT_EQ(n->verticalAlign(), 0) << "a new note is top-aligned";
        EXPECT_FALSE(n->continueSettings().clickToContinue);
        EXPECT_EQ(n->skin().size(), QSize(100, 60));
        EXPECT_EQ(n->textMargins(), (SkinMargins{12, 10, 14, 16}));
        // The least width equals the width of the skin picture, 100.
        EXPECT_EQ(n->minWidth(), 100);
        // Each pass numbers its note 1, so the note leaves the slide before the next one is made.
        n->deleteFromSlide();
    }
}

TEST_F(NoteTest, GlyphsSitOnTheirSideAndMissingFilesShowNone) {
    TKNote* n = newNote();
    // At 200 x 100 the middle of the left edge is near (0, 50) and the middle of the top edge near
    // (100, 0), which gives the two probe points below.
    n->setBounds({0, 0, 200, 100});
    n->setGlyph("arrow top left");
    EXPECT_EQ(n->glyphPosition(), kGlyphLeft);
    // Left edge at mid height: the glyph's blue.
    EXPECT_EQ(n->image().pixel(2, 50), 0xFF0000FFu);
    EXPECT_NE(n->image().pixel(100, 2), 0xFF0000FFu);
    n->setGlyph("arrow top bottom");
    EXPECT_EQ(n->glyphPosition(), kGlyphTop);
    EXPECT_EQ(n->image().pixel(100, 2), 0xFF0000FFu);
    n->setGlyph("no such glyph");
    EXPECT_EQ(n->glyphPosition(), kGlyphNone);
    n->setGlyph(kNoGlyph);
    EXPECT_TRUE(n->glyphPicture().isNull());
    // No render call stands between the setter and this check: changing the glyph redraws the
    // image by itself.
    EXPECT_NE(n->image().pixel(100, 2), 0xFF0000FFu);
    // A name that leaves the glyph folder is not followed.
    test::savePng(glyph(8, 8), notes / "Normal" / "outside left.png");
    // The file exists and its name contains "left", so a position of none can only mean that the
    // path was refused.
    n->setGlyph("../outside left");
    EXPECT_EQ(n->glyphPosition(), kGlyphNone);
}

TEST_F(NoteTest, OverlayLiesAtTheBottomLeftAndAMissingSkinDrawsNothing) {
    QImage corner = newBitmap(10, 6);
    corner.fill(0xFF00FF00u);
    // The overlay sits beside the skin and is named after the style with "-top". It has to be on
    // disk before setStyle looks for it.
    test::savePng(corner, notes / "Normal" / "Paper" / "White" / "Paper-top.png");
    addSkin("Normal", "Paper", "White");
    TKNote* n = newNote();
    n->setBounds({0, 0, 200, 100});
    n->setStyle("Paper");
    ASSERT_FALSE(n->topPicture().isNull());
    // The overlay is 6 high in a note 100 high, so it covers rows 94 to 99: row 97 is inside it
    // and row 90 is above it.
    EXPECT_EQ(n->image().pixel(2, 97), 0xFF00FF00u);
    EXPECT_NE(n->image().pixel(2, 90), 0xFF00FF00u);
    // A style without a picture keeps the skin; a kind without a folder
    // never had one.
    n->setStyle("Missing");
    EXPECT_EQ(n->skin().size(), QSize(100, 60));
    // The overlay is dropped although the skin stays, so the two are not kept as a pair.
    EXPECT_TRUE(n->topPicture().isNull());
    // Without a setNoteKind call no skin was loaded, and render has to cope with that by leaving a
    // null image.
    auto* bare = TKBase::construct<TKNote>(*slide);
    bare->setBounds({0, 0, 50, 50});
    bare->render();
    EXPECT_TRUE(bare->image().isNull());
}

TEST_F(NoteTest, AttachedButtonHangsFromTheBottomMarginAtTheRightMargin) {
    // Right margin 40, bottom margin 16.
    test::savePng(test::handSkin(100, 60, kPale, 12, 10, 40, 16),
                  notes / "Normal" / "Wide" / "White" / "Wide.png");
    TKNote* n = newNote();
    n->setStyle("Wide");
    n->setBounds({0, 0, 300, 120});
    n->setButtonCaption("Go");
    n->setButtonMode(kContinueAttach);
    int x = 0, y = 0;
    QImage button = n->continueButtonPicture(300, 120, x, y);
    // The button's top edge lies on the bottom margin line, 120 - 16 = 104.
    EXPECT_EQ(y, 120 - 16);
    // The button is centred on the right margin line, 300 - 40 = 260.
    EXPECT_EQ(x + button.width() / 2, 300 - 40);
    // A wide caption is kept inside the picture.
    n->setButtonCaption("A far wider caption than the right margin leaves room for");
    button = n->continueButtonPicture(300, 120, x, y);
    // The right edge is held one pixel inside the picture; a button wider than the note starts at
    // 0 and is not moved to a negative x.
    EXPECT_EQ(x, std::max(0, 300 - button.width() - 1));
    // The picture could be asked for before this, but the note's own image shows the button only
    // once clicking to continue is on.
    n->setClickToContinue(true);
    EXPECT_EQ(n->image().pixel(x + 1, y + 1), button.pixel(1, 1));
}

// ---- Record -----------------------------------------------------------------------------------

void writeNoteFields(TKStream& s, int version) {
    // The order of these writes is the record layout. The reader has no field names to go by, so
    // one missing or extra value shifts everything after it.
    s.writeByte(kNoteSuccess);
    s.writeRawString("{\\rtf1 Well done}");
    if (version >= 40)
        s.writeByte(2);
    if (version >= 65) {
        s.writeBoolean(true);
        // The stream takes signed integers, hence the casts. Three different colours show up a
        // swap; the second is the one checked as the button's fill.
        s.writeInteger(int32_t(0xFF010203));
        s.writeInteger(int32_t(0xFF040506));
        s.writeInteger(int32_t(0xFF070809));
        s.writeString("Go on");
    }
    if (version >= 80) {
        s.writeBoolean(true);
        // Mode 2 reads back as kContinueAlignBottom. The bytes 100 and 150 below are the band's
        // normal and rollover alpha.
        s.writeByte(2);
        s.writeInteger(int32_t(0xFF112233));
        s.writeByte(100);
        s.writeInteger(int32_t(0xFF445566));
        s.writeByte(150);
        s.writeString("Arial");
        s.writeInteger(11);
        // Two booleans make up the font style: true then false reads back as bold alone.
        s.writeBoolean(true);
        s.writeBoolean(false);
    }
    // Style, glyph and colour name close the record in every version, after the gated fields.
    // "clGreen" becomes the colour 0x00008000.
    s.writeString("Classic");
    s.writeString("(none)");
    s.writeString("clGreen");
}

// The base record begins with the kind byte that the registry needs to choose the object. Version
// 110 is stamped as 11 and 0, and the rewind lets reading start at that byte.
TKStream noteRecordOf(int version) {
    TKStream s;
    test::writeBaseRecord(s, kKindNote, version);
    writeNoteFields(s, version);
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST_F(NoteTest, RecordsOfEachVersionReadTheirFieldsAndKeepTheRest) {
    const TKContinueSettings defaults = continueSettingsFromLastUsed(programSettings());
    // The versions stand in pairs on both sides of the gates at 40, 65 and 80, with 110 as a later
    // one.
    for (int version : {39, 40, 64, 65, 79, 80, 110}) {
        SCOPED_TRACE(version);
        TKStream s = noteRecordOf(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // Nothing may be left over: a field skipped by a wrong gate would leave bytes behind even
        // if the values looked right.
        EXPECT_EQ(s.remaining(), 0);
        auto* n = dynamic_cast<TKNote*>(r.object);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->number(), 7);
        EXPECT_EQ(n->noteKind(), kNoteSuccess);
        EXPECT_EQ(n->text(), "{\\rtf1 Well done}");
        EXPECT_EQ(n->verticalAlign(), version >= 40 ? 2 : 0);
        EXPECT_EQ(n->style(), "Classic");
        EXPECT_EQ(n->color(), TColor(0x00008000));
        EXPECT_EQ(n->skin().size(), QSize(100, 60)) << "the skin of the stored style loads";
        const TKContinueSettings& c = n->continueSettings();
        EXPECT_EQ(c.clickToContinue, version >= 65);
        EXPECT_EQ(c.buttonCaption, version >= 65 ? "Go on" : defaults.buttonCaption);
        EXPECT_EQ(c.buttonFillColor, version >= 65 ? 0xFF040506u : defaults.buttonFillColor);
        if (version >= 80) {
            EXPECT_TRUE(c.buttonUsesText);
            EXPECT_EQ(c.buttonMode, kContinueAlignBottom);
            EXPECT_EQ(c.bandAlpha, 100);
            EXPECT_EQ(c.bandRolloverAlpha, 150);
            EXPECT_EQ(c.buttonFontName, "Arial");
            EXPECT_EQ(c.buttonFontStyle, kContinueFontBold);
        } else {
            // Below 80 the mode and font are compared with fixed values, while the band alpha is
            // compared with the last-used settings.
            EXPECT_FALSE(c.buttonUsesText);
            EXPECT_EQ(c.buttonMode, kContinueAttach);
            EXPECT_EQ(c.buttonFontName, "Tahoma");
            EXPECT_EQ(c.buttonFontSize, 8);
            EXPECT_EQ(c.bandAlpha, defaults.bandAlpha);
        }
        n->deleteFromSlide();
    }
}

TEST_F(NoteTest, SavedRecordReadsBackTheSame) {
    TKNote* n = newNote(kNoteError);
    n->setBounds({-50, -40, 170, 90});
    // The two escaped bytes are the UTF-8 form of a-umlaut, so text outside ASCII makes the trip
    // as well.
    n->setText(buildRTFFromText("Try again \xC3\xA4", "Verdana", 12, 0, kRtfAlignLeft, clBlack));
    n->setVerticalAlign(1);
    n->setClickToContinue(true);
    n->setButtonCaption("Weiter");
    n->setButtonMode(kContinueAlignTop);
    n->setBandAlpha(12);
    n->setButtonFontStyle(kContinueFontItalic);
    TKStream s;
    ASSERT_TRUE(n->saveToStream(s, false));
    s.setPosition(0);
    // Reading into a slide with another number shows that the record does not depend on the slide
    // it came from.
    auto other = newSlide(4);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    auto* c = dynamic_cast<TKNote*>(r.object);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->noteKind(), kNoteError);
    EXPECT_EQ(c->bounds(), n->bounds());
    EXPECT_EQ(c->text(), n->text());
    EXPECT_EQ(c->verticalAlign(), 1);
    EXPECT_EQ(c->style(), n->style());
    EXPECT_EQ(c->color(), n->color());
    EXPECT_EQ(c->continueSettings(), n->continueSettings());
    EXPECT_EQ(c->image(), n->image());
}

TEST_F(NoteTest, DamagedRecordIsReportedAndLeavesNoObject) {
    TKStream whole = noteRecordOf(110);
    const int64_t size = whole.size();
    // Taking off one byte already cuts into the closing colour name; the larger cuts end the
    // record in earlier fields.
    for (int64_t cut : {size - 1, size - 12, size - 40, size - 70}) {
        TKStream s;
        s.setBytes(std::vector<uint8_t>(whole.bytes().begin(), whole.bytes().begin() + cut));
        // The copied bytes bring no version along, so it is set by hand; the gates depend on it.
        s.setVersion(11, 0);
        const int before = slide->layers().count();
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        EXPECT_EQ(r.status, TKObjectReadStatus::Failed) << cut;
        EXPECT_NE(r.error.find("the note record ends early"), std::string::npos) << r.error;
        // The object is put on the slide while it is being read, so a failed read has to take it
        // off again.
        EXPECT_EQ(slide->layers().count(), before);
    }
}

TEST_F(NoteTest, SnapshotTakesTheSpeechAsideAndBringsItBack) {
    TKNote* n = newNote();
    test::writeFile(n->getSpeechFileName(), std::vector<uint8_t>{4, 5, 6});
    // The name is made of the slide number 3, the letter n and the note's number 1.
    EXPECT_EQ(n->getSpeechFileName().filename(), "3n1.mp3");
    TKStream s;
    // Here the flag is true, unlike in the plain save above: the speech leaves the note with the
    // snapshot, and reading with the same flag brings it back.
    ASSERT_TRUE(n->saveToStream(s, true));
    EXPECT_FALSE(n->hasSpeech());
    s.setPosition(0);
    auto other = newSlide(3);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, true);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    auto* c = dynamic_cast<TKNote*>(r.object);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->hasSpeech());
    EXPECT_EQ(test::readFile(c->getSpeechFileName()), (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(NoteTest, CloneKeepsKindSkinContinueAndSpeech) {
    TKNote* n = newNote(kNoteSuccess);
    n->setText(buildRTFFromText("Copied", "Verdana", 12, 0, kRtfAlignLeft, clBlack));
    n->setVerticalAlign(2);
    n->setClickToContinue(true);
    n->setButtonCaption("Next");
    n->setBandAlpha(33);
    test::writeFile(n->getSpeechFileName(), std::vector<uint8_t>{1});
    auto other = newSlide(6);
    // The clone goes to slide 6, so its speech file belongs to a different slide number than the
    // original's.
    auto* c = dynamic_cast<TKNote*>(n->clone(*other));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->noteKind(), kNoteSuccess);
    EXPECT_EQ(c->text(), n->text());
    EXPECT_EQ(c->verticalAlign(), 2);
    EXPECT_EQ(c->color(), n->color());
    EXPECT_EQ(c->skin(), n->skin());
    EXPECT_EQ(c->continueSettings(), n->continueSettings());
    EXPECT_TRUE(c->hasSpeech());
}

TEST_F(NoteTest, AutoSizeKeepsTheTopLeftCorner) {
    TKNote* n = newNote();
    n->setBounds({10, 20, 400, 300});
    n->autoSize(false);
    EXPECT_EQ(n->bounds().left, 10);
    EXPECT_EQ(n->bounds().top, 20);
    // The height before was 300 - 20 = 280, so the note must have shrunk.
    EXPECT_LT(n->bounds().height(), 280);
    // The width may shrink too, but not below the 100 of the skin.
    EXPECT_GE(n->bounds().width(), 100);
}

TEST_F(NoteTest, TheNoteToolMakesANormalNote) {
    // The project looks kinds up in the shared registry, not in the one the fixture's owner fills
    // for itself.
    registerObjectKinds();
    TKProject p(test::testContext());
    ASSERT_TRUE(p.setSize(640, 480));
    TKSlide* scene = p.addScene();
    auto* n = dynamic_cast<TKNote*>(p.createObject(1, 10, 10, scene, 60));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->noteKind(), kNoteNormal);
    EXPECT_EQ(n->getCaption(), "Double click to edit");
    EXPECT_EQ(n->style(), "Classic");
}

} // namespace
} // namespace sc
