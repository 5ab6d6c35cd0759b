// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/button.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/typed_stream.h"
#include "interactive_test_support.h"
#include "objects_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Checks the button object from its picture files to the finished movie. The fixture writes a
// small buttons folder with one style and two glyphs and points the program at it, so the buttons
// load pictures whose colours and margins are known. The drawing tests then compare single pixels
// of the faces. The record tests build streams by hand for several format versions, or save a
// button and read it back, and also cut a record short. The last test writes movies and looks at
// the sprites in them.
constexpr QRgb kUpColour = 0xFF2040C0u;
constexpr QRgb kOverColour = 0xFF40A040u;
constexpr QRgb kDownColour = 0xFFC04020u;

// Sets the buttons folder for one scope.
class ButtonsFolderGuard {
public:
    // The old folder is saved in the initialiser, before the body overwrites the shared setting.
    // The new one is stored with a slash at its end.
    explicit ButtonsFolderGuard(const fs::path& folder) : m_saved(ucommon().buttonsFolder) {
        ucommon().buttonsFolder = folder.string() + "/";
    }
    ~ButtonsFolderGuard() { ucommon().buttonsFolder = m_saved; }

private:
    std::string m_saved;
};

// A style "Plain" in red with hand-made pictures (margins 6, 4, 7, 5) and
// two glyphs.
struct ButtonTest : test::SceneFixture {
    // Held by pointer because the folder lies under dir, which is ready only once the base SetUp
    // has run. The old setting comes back when the fixture is destroyed.
    std::unique_ptr<ButtonsFolderGuard> buttons;

    void SetUp() override {
        test::SceneFixture::SetUp();
        const fs::path root = dir / "Buttons";
        buttons = std::make_unique<ButtonsFolderGuard>(root);
        // Pictures are filed by style and then by colour, and the style name is repeated in each
        // file name. This folder belongs to the colour TColor(0x0000FF) that newButton() sets.
        const fs::path style = root / "Plain" / "Red";
        test::savePng(test::handSkin(40, 20, kUpColour, 6, 4, 7, 5), style / "Plain up.png");
        test::savePng(test::handSkin(40, 20, kOverColour, 6, 4, 7, 5), style / "Plain over.png");
        test::savePng(test::handSkin(40, 20, kDownColour, 6, 4, 7, 5), style / "Plain down.png");
        // The glyph is solid white, a colour none of the three faces has, so a white pixel on a
        // face can only come from the glyph here.
        QImage glyph = newBitmap(8, 6);
        glyph.fill(0xFFFFFFFFu);
        test::savePng(glyph, root / "Glyphs" / "arrow glyph left.png");
        test::savePng(glyph, root / "Glyphs" / "arrow top left.png");
    }

    // Gives a finished button of 80 x 30, larger than its 40 x 20 pictures. render() comes last,
    // when the glyph, style, colour and size are all set.
    TKButton* newButton() {
        auto* b = TKBase::construct<TKButton>(*slide);
        b->setNumber(1);
        b->setColor(TColor(0x0000FF));
        b->setGlyph("arrow glyph left");
        b->setStyle("Plain");
        b->setBounds({0, 0, 80, 30});
        b->render();
        return b;
    }
};

TEST_F(ButtonTest, GlyphNamesGiveTheirPosition) {
    TKButton* b = newButton();
    const std::pair<const char*, uint8_t> cases[] = {
        {"arrow glyph left", TKButton::kLeft}, {"arrow top left", TKButton::kTop},
        {"go right", TKButton::kRight},        {"Bottom bar", TKButton::kBottom},
        {"dot center", TKButton::kCenter},     {"(none)", TKButton::kNoGlyph},
        {"plain", TKButton::kNoGlyph},
    };
    // The position comes from words in the name, and most of these names have no picture file. In
    // "arrow top left" the word top wins over left, and "Bottom bar" shows that capitals do not
    // matter.
    for (const auto& [name, position] : cases) {
        b->setGlyph(name);
        EXPECT_EQ(b->glyphPosition(), position) << name;
    }
    // Choosing no glyph must also drop the picture, not just the position.
    b->setGlyph("(none)");
    EXPECT_TRUE(isEmptyBitmap(b->glyphPicture()));
}

TEST_F(ButtonTest, StyleGivesSkinsMarginsAndMinimumSize) {
    TKButton* b = newButton();
    // The point (20, 10) is the middle of a 40 x 20 picture, well inside the margins, so it shows
    // the plain face colour.
    EXPECT_EQ(b->skin(TKButton::kUp).pixel(20, 10), kUpColour);
    EXPECT_EQ(b->skin(TKButton::kDown).pixel(20, 10), kDownColour);
    EXPECT_EQ(b->skinMargins(), (SkinMargins{6, 4, 7, 5}));
    // The smallest size of the button is the size of its picture, 40 x 20.
    EXPECT_EQ(b->minWidth(), 40);
    EXPECT_EQ(b->minHeight(), 20);
    // The editor background is the colour of the up face: 0xFF2040C0 has red 20, green 40 and blue
    // C0 in hex.
    EXPECT_EQ(b->getEditorBackColor(), rgbColor(0x20, 0x40, 0xC0).value());
    // A style whose files are missing keeps the pictures it has.
    const QImage before = b->skin(TKButton::kUp);
    b->setStyle("Missing");
    // QImage compares contents here, so the test holds even if the style was loaded anew with
    // equal pixels.
    EXPECT_EQ(b->skin(TKButton::kUp), before);
    // Names from a record never leave the buttons folder.
    b->setStyle("../Plain");
    EXPECT_EQ(b->skin(TKButton::kUp), before);
}

TEST_F(ButtonTest, DownFaceShowsTheGlyphOnePixelFurther) {
    TKButton* b = newButton();
    // The text is a single space, so no letter can cover the pixels that are checked.
    b->setText(buildRTFFromText(" ", "Verdana", 10, 0, kRtfAlignCenter, clBlack));
    QImage up, down;
    b->drawFace(up, TKButton::kUp);
    b->drawFace(down, TKButton::kDown);
    // The glyph (8 x 6, white) sits at the left, centred in height.
    const int y = (30 - 6) / 2;
    // The glyph starts at (0, 12) on the up face and at (1, 13) on the down face. Being 8 x 6, it
    // then ends at (8, 18), which is the point (8, y + 6) checked below.
    EXPECT_EQ(up.pixel(0, y), 0xFFFFFFFFu);
    EXPECT_NE(down.pixel(0, y), 0xFFFFFFFFu);
    EXPECT_EQ(down.pixel(1, y + 1), 0xFFFFFFFFu);
    EXPECT_EQ(down.pixel(8, y + 6), 0xFFFFFFFFu);
    // The point (40, 2) lies above the glyph and far to its right, so it shows the face itself.
    EXPECT_EQ(up.pixel(40, 2), kUpColour);
    EXPECT_EQ(down.pixel(40, 2), kDownColour);
}

TEST(ButtonGlyph, DarkeningLowersLightnessAndKeepsAlpha) {
    QImage glyph = newBitmap(1, 1);
    // The pixel is partly transparent, so a change of its alpha would show. White has lightness
    // 255, and the darkened grey comes out at 128, about half.
    glyph.setPixel(0, 0, qRgba(255, 255, 255, 100));
    const QRgb d = darkenedGlyph(glyph).pixel(0, 0);
    EXPECT_EQ(qAlpha(d), 100);
    EXPECT_EQ(qRed(d), 128);
    EXPECT_EQ(qGreen(d), 128);
}

// ---- Record -----------------------------------------------------------------------------------

TKStream buttonRecord(int version) {
    TKStream s;
    test::writeBaseRecord(s, kKindButton, version);
    // Up to version 40 a single action comes before the text. Versions 41 to 49 carry no action at
    // all, and from 50 on two events stand at the end.
    if (version <= 40)
        test::writeOldAction(s, TKClickAction::kCloseMovie, "");
    s.writeRawString("{\\rtf1 Go}");
    // The byte for the vertical alignment exists from version 40 on, so version 40 has both this
    // byte and the old action.
    if (version >= 40)
        s.writeByte(2);
    s.writeString("Plain");
    s.writeString("arrow top left");
    s.writeString("clRed");
    if (version >= 50) {
        // The order matters: the first event is read as the press and the second as the roll-over.
        test::writeEvent(s, version, TKClickAction::kGoToUrl, "https://a.example/");
        test::writeEvent(s, version, TKClickAction::kSendEmail, "a@b.example");
    }
    // The version is split into two digits' worth of numbers, so 39 becomes 3 and 9, and 110
    // becomes 11 and 0.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST_F(ButtonTest, RecordsOfEachVersionReadTheirFieldsAndKeepTheRest) {
    // The versions sit on both sides of each change in the format: 39 and 40 for the alignment, 40
    // and 41 for the old action, 49 and 50 for the events.
    for (int version : {39, 40, 41, 49, 50, 110}) {
        SCOPED_TRACE(version);
        TKStream s = buttonRecord(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // Nothing may be left over; a field skipped or read with the wrong length would show here
        // even if the values looked right.
        EXPECT_EQ(s.remaining(), 0);
        auto* b = dynamic_cast<TKButton*>(r.object);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), "{\\rtf1 Go}");
        // A record without the alignment byte gets the value 1.
        EXPECT_EQ(b->verticalAlign(), version >= 40 ? 2 : 1);
        EXPECT_EQ(b->style(), "Plain");
        EXPECT_EQ(b->glyphPosition(), TKButton::kTop);
        EXPECT_EQ(b->color(), TColor(0x0000FF));
        EXPECT_EQ(b->skin(TKButton::kUp).pixel(20, 10), kUpColour);
        const TKClickAction& press = b->event(kEventSuccess).action;
        if (version >= 50) {
            EXPECT_EQ(press.code, TKClickAction::kGoToUrl);
            EXPECT_EQ(b->event(kEventRollOver).action.text, "a@b.example");
        } else if (version <= 40) {
            EXPECT_EQ(press.code, TKClickAction::kCloseMovie);
        } else {
            // Versions 41 and 49 store no action, so the press keeps the default one.
            EXPECT_EQ(press, TKClickAction());
        }
        // All versions share one slide, so each button is removed before the next is read.
        b->deleteFromSlide();
    }
}

TEST_F(ButtonTest, SavedRecordAndCloneKeepEverything) {
    TKButton* b = newButton();
    b->setText(buildRTFFromText("Next", "Verdana", 12, 0, kRtfAlignCenter, clBlack));
    b->setVerticalAlign(0);
    TKClickAction go;
    go.code = TKClickAction::kGoToScene;
    go.sceneNumber = 4;
    go.text = "10000";
    b->setEventAction(go, kEventSuccess);
    // Only the code changes; the scene number 4 and the text "10000" stay in the second action, so
    // both events test all three fields.
    go.code = TKClickAction::kContinue;
    b->setEventAction(go, kEventRollOver);

    TKStream s;
    ASSERT_TRUE(b->saveToStream(s, false));
    s.setPosition(0);
    // The record is read into another slide, while the clone stays on the slide of its original.
    auto other = newSlide(4);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    for (auto* c : {dynamic_cast<TKButton*>(r.object), dynamic_cast<TKButton*>(b->clone(*slide))}) {
        ASSERT_TRUE(c);
        EXPECT_EQ(c->text(), b->text());
        EXPECT_EQ(c->verticalAlign(), 0);
        EXPECT_EQ(c->style(), "Plain");
        EXPECT_EQ(c->glyph(), "arrow glyph left");
        EXPECT_EQ(c->color(), b->color());
        EXPECT_EQ(c->event(kEventSuccess).action, b->event(kEventSuccess).action);
        EXPECT_EQ(c->event(kEventRollOver).action, b->event(kEventRollOver).action);
        // render() is not called on either copy here, so reading and cloning must themselves lead
        // to the same picture.
        EXPECT_EQ(c->image(), b->image());
    }
    const std::string bytes(reinterpret_cast<const char*>(s.data()), size_t(s.size()));
    // The colour is stored by its name, not as a number.
    EXPECT_NE(bytes.find("clRed"), std::string::npos);
}

TEST_F(ButtonTest, DamagedRecordIsReportedAndLeavesNoObject) {
    TKStream whole = buttonRecord(110);
    const int64_t size = whole.size();
    // The cuts take one, 40 and 70 bytes off the end, so even a record that lacks just its last
    // byte must fail.
    for (int64_t cut : {size - 1, size - 40, size - 70}) {
        TKStream s;
        s.setBytes(std::vector<uint8_t>(whole.bytes().begin(), whole.bytes().begin() + cut));
        // The version belongs to the stream and is not among the copied bytes, so it has to be set
        // again to match the whole record.
        s.setVersion(11, 0);
        const int before = slide->layers().count();
        EXPECT_EQ(owner.registry.readObject(s, *slide, false).status, TKObjectReadStatus::Failed);
        EXPECT_EQ(slide->layers().count(), before);
    }
}

// ---- Movie ------------------------------------------------------------------------------------

TEST_F(ButtonTest, MovieSpritesHoldTheButtonOnTheSideItFollows) {
    // Four rounds, one for each pair of settings; the trace "01" means not attached, with a
    // roll-over action.
    for (const bool attached : {false, true})
        for (const bool rollOver : {false, true}) {
            SCOPED_TRACE(std::to_string(attached) + std::to_string(rollOver));
            TKButton* b = newButton();
            b->setStartFrame(1);
            b->setEndFrame(20);
            b->setAttached(attached);
            // The code is set to kNone outright, so the test does not rest on what a default
            // action holds.
            TKClickAction none;
            none.code = TKClickAction::kNone;
            TKClickAction go = none;
            go.code = TKClickAction::kCloseMovie;
            b->setEventAction(go, kEventSuccess);
            b->setEventAction(rollOver ? go : none, kEventRollOver);
            const test::ParsedMovie m = test::writeObjectMovie(*b, dir / "button.swf");
            ASSERT_TRUE(m.accepted) << m.output;
            const auto twins = m.spritesOfClass("scbutton");
            // The test must stop here unless there are two sprites, because both are used by index
            // below.
            ASSERT_EQ(twins.size(), 2u) << m.output;
            const test::ParsedSprite& s1 = *twins[0];
            const test::ParsedSprite& s2 = *twins[1];
            EXPECT_TRUE(s1.places("btn"));
            EXPECT_TRUE(s2.places("btn"));
            // The label of the first sprite ends with its own number and then that of its twin,
            // which ties the two together in the movie.
            EXPECT_EQ(s1.label, "0,0,0,0,1000000,1000000," + std::to_string(s1.id) + "," +
                                    std::to_string(s2.id));
            // Each event that has an action adds two sprites: the press alone gives 2, press and
            // roll-over give 4. An event set to kNone adds none.
            EXPECT_EQ(m.spritesOfClass("scevent").size(), rollOver ? 4u : 2u);
            EXPECT_EQ(m.output.find("DefineButton2") != std::string::npos, true);
            // The slide is shared by all four rounds, so the button goes before the next one is
            // made.
            b->deleteFromSlide();
        }
}

} // namespace
} // namespace sc
