// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/balloon.h"

#include "../model/stored_edit_state.h"
#include "../recording/clip_fixtures.h"
#include "common/file_utils.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/typed_stream.h"
#include "model/timeline_marks.h"
#include "objects/balloon_skin.h"
#include "objects/object_kinds.h"
#include "objects_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::SceneFixture;

// Opaque yellow in Qt's order, with red in bits 16 to 23. A TColor has its red in the lowest byte,
// so the same yellow is written 0x0000FFFF there.
constexpr QRgb kYellow = 0xFFFFFF00;

struct BalloonTest : SceneFixture {
    TKBalloon* newBalloon(TKSlide& s) {
        auto* b = TKBase::construct<TKBalloon>(s);
        // The number becomes part of the speech file's name, so a fixed number lets the tests name
        // that file, such as 3b1.mp3 on scene 3.
        b->setNumber(1);
        return b;
    }
    TKBalloon* newBalloon() { return newBalloon(*slide); }

    // A style folder with one picture per angle (and optional extra files).
    fs::path styleFolder(const std::string& style, const std::string& shape = "ellipse",
                         const std::string& colour = "Yellow") {
        // The folder levels are style, shape and colour. The defaults match a new balloon's shape
        // and colour, so a test that uses them has to set the style only.
        return balloons / style / shape / colour;
    }
    // The four margins place the markers that handSkin draws. The balloon reads them back as its
    // text margins.
    void addSkin(const fs::path& folder, const std::string& file, int w = 80, int h = 60,
                 int left = 12, int top = 10, int right = 14, int bottom = 16) {
        test::savePng(test::handSkin(w, h, kYellow, left, top, right, bottom), folder / file);
    }

    std::string plainRtf(const std::string& text) {
        return buildRTFFromText(text, "Verdana", 14, 0, kRtfAlignCenter, clBlack);
    }
};

// ---- Defaults and skins ---------------------------------------------------------------------

TEST_F(BalloonTest, NewBalloonTakesTheDefaultsOfTheSettings) {
    // The expected values below are those of untouched program settings, the source from which a
    // new balloon is filled.
    TKBalloon* b = newBalloon();
    EXPECT_EQ(b->kind(), kKindBalloon);
    EXPECT_EQ(b->depthCount(), 3);
    EXPECT_EQ(b->tailAngle(), 315);
    EXPECT_EQ(b->verticalAlign(), 1);
    EXPECT_TRUE(b->canEditText());
    EXPECT_EQ(b->style(), "Custom");
    EXPECT_EQ(b->color(), TColor(0x0000FFFFu));
    EXPECT_EQ(b->shape(), "ellipse");
    EXPECT_EQ(b->customBodyColor(), TColor(0x0000FFFFu));
    EXPECT_EQ(b->customBorderColor(), TColor(0u));
    EXPECT_EQ(b->customBorderWidth(), 4);
    EXPECT_TRUE(b->customRoundedCorners() && b->customBevel() && b->customShadow());
    EXPECT_EQ(b->getCaption(), "Double click to edit");
    EXPECT_EQ(getRTFTextColor(b->text()), clBlack);

    const TKContinueSettings& c = b->continueSettings();
    EXPECT_FALSE(c.clickToContinue);
    EXPECT_EQ(c.buttonMode, kContinueAlignTop);
    EXPECT_EQ(c.buttonCaption, kContinuePauseMessage);
    // The continue button's colours are ARGB, so this is opaque red, while the balloon's own
    // colours above are TColor values.
    EXPECT_EQ(c.buttonFillColor, 0xFFFF0000u);
    EXPECT_EQ(c.bandAlpha, 190);
    EXPECT_EQ(c.bandRolloverAlpha, 220);
    EXPECT_EQ(c.buttonFontName, "Verdana");
    EXPECT_EQ(c.buttonFontSize, 8);

    // The Custom skin: 130 x 110, text 28 inside, no overlay.
    EXPECT_EQ(b->skin().size(), QSize(130, 110));
    EXPECT_EQ(b->textMargins(), (SkinMargins{28, 28, 28, 28}));
    EXPECT_EQ(b->minWidth(), 130);
    EXPECT_EQ(b->minHeight(), 110);
    EXPECT_TRUE(b->topPicture().isNull());
}

TEST_F(BalloonTest, TheCustomStyleIsNamedInAnyCaseAndCachedBySnappedAngle) {
    TKBalloon* b = newBalloon();
    b->setStyle("classic");
    b->setStyle("custom");
    EXPECT_TRUE(b->isCustomStyle());
    EXPECT_EQ(b->skin().size(), QSize(130, 110));
    const int cached = int(b->skinCache().count());
    // Runs through 72 angles twice. They snap to the twelve tail angles, so the cache may hold
    // twelve pictures at most and the second round must add none.
    for (int a = 0; a < 720; a += 5)
        b->setTailAngle(a % 360);
    // At most one picture per snapped angle.
    EXPECT_LE(b->skinCache().count(), size_t(12));
    EXPECT_GE(b->skinCache().count(), size_t(cached));
    b->setCustomBodyColor(TColor(0x000000FF));
    // A new body colour makes the cached pictures useless. They are dropped, and only the one for
    // the current angle is drawn again.
    EXPECT_EQ(b->skinCache().count(), 1u);
    // The body takes the colour: the centre of a red body.
    const QRgb centre = b->skin().pixel(65, 55);
    EXPECT_GT(qRed(centre), 150);
    EXPECT_LT(qBlue(centre), 100);
}

TEST_F(BalloonTest, NearestAngleTakesTheLaterOfTwoEqualCandidates) {
    const fs::path folder = styleFolder("Classic");
    for (int a : kBalloonTailAngles)
        addSkin(folder, "Classic" + std::to_string(a) + ".png");
    TKBalloon* b = newBalloon();
    b->setStyle("Classic");
    ASSERT_EQ(b->styleAngles().size(), 12u);
    // Style angles keep the text order of their file names.
    EXPECT_EQ(b->styleAngles().front(), 113);

    // Angle 90 lies 23 away from both 67 and 113. The custom angles are searched in rising order,
    // so the later one is 113; the style angles are in text order, where 67 comes after 113. Angle
    // 34 lies 11 from 23 and from 45, and 45 is later in both orders.
    struct Case {
        int tail, custom, style;
    } cases[] = {
        {90, 113, 67},   {0, 337, 337}, {180, 203, 203}, {315, 315, 315},
        {359, 337, 337}, {30, 23, 23},  {34, 45, 45},    {270, 293, 293},
    };
    for (const Case& c : cases) {
        // Distances go round the circle: 359 is 22 away from 337 and 24 away from 23, so 337 wins.
        // Angle 0 is 23 away from both, a tie that again goes to 337.
        b->setTailAngle(c.tail);
        EXPECT_EQ(b->findNearestCustomAngle(), c.custom) << c.tail;
        EXPECT_EQ(b->findNearestStyleAngle(), c.style) << c.tail;
    }
}

TEST_F(BalloonTest, StyleFolderGivesAnglesMarginsAndMinimumSize) {
    const fs::path folder = styleFolder("Classic");
    addSkin(folder, "Classic315.png", 90, 70, 12, 10, 14, 16);
    addSkin(folder, "classic23.png", 60, 50);
    // This picture and the next three files must not give an angle: an overlay, a name without a
    // number, a number followed by more text, and a file that is no PNG.
    addSkin(folder, "Classic315-top.png", 10, 10, 2, 2, 2, 2);
    addSkin(folder, "classicx.png");
    addSkin(folder, "classic45 focus.png");
    test::writeFile(folder / "classic67.txt", {'x'});

    TKBalloon* b = newBalloon();
    b->setStyle("Classic");
    // The prefix is matched and the names are sorted without regard to case. With case counted,
    // "Classic315" would come before "classic23".
    EXPECT_EQ(b->styleAngles(), (std::vector<int32_t>{23, 315}));
    // The tail of a new balloon stands at 315, so the first picture loaded is the one of that
    // angle and not the first in the list.
    EXPECT_EQ(b->skin().size(), QSize(90, 70));
    EXPECT_EQ(b->textMargins(), (SkinMargins{12, 10, 14, 16}));
    EXPECT_EQ(b->minWidth(), 90);
    EXPECT_EQ(b->minHeight(), 70);
    // The markers are gone from the skin.
    EXPECT_NE(b->skin().pixel(12, 10), 0xFFFF00FFu);

    // The tail turns: the other picture, without listing the folder again.
    fs::remove(folder / "classic23.png");
    addSkin(folder, "Classic23.png", 64, 52);
    // Angle 20 snaps to 23. The size 64 x 52 shows that the picture is read from disk at the turn,
    // while the list of angles is still the one made by setStyle.
    b->setTailAngle(20);
    EXPECT_EQ(b->styleAngles(), (std::vector<int32_t>{23, 315}));
    EXPECT_EQ(b->skin().size(), QSize(64, 52));
}

TEST_F(BalloonTest, NamesFromTheRecordStayInsideTheBalloonFolder) {
    // Pictures that a name climbing out of the folder would reach.
    const fs::path outside = dir / "outside" / "ellipse" / "Yellow";
    addSkin(outside, "..315.png", 77, 66);
    addSkin(outside, "x315.png", 77, 66);
    addSkin(styleFolder("Classic"), "Classic315.png", 90, 70);

    // A climbing path, the parent folder itself, a nested path, an absolute path and a backslash:
    // none is the plain name of one folder, so each must find nothing and leave the Custom skin in
    // place.
    for (const std::string style : {"../outside", "..", "Classic/ellipse", "/tmp", "Classic\\x"}) {
        TKBalloon* b = newBalloon();
        b->setStyle(style);
        EXPECT_TRUE(b->styleAngles().empty()) << style;
        EXPECT_EQ(b->skin().size(), QSize(130, 110)) << style;
        b->deleteFromSlide();
    }
    TKBalloon* b = newBalloon();
    b->setStyle("Classic");
    // The shape is a folder name as well and needs the same check. The valid style before it shows
    // that the shape alone is enough to be refused.
    b->setShape("../../outside/ellipse");
    EXPECT_TRUE(b->styleAngles().empty());
    // Case differs from the folder's: still found.
    b->setShape("ELLIPSE");
    EXPECT_EQ(b->styleAngles(), (std::vector<int32_t>{315}));
}

TEST_F(BalloonTest, MissingPicturesLeaveTheSkinAsItWas) {
    TKBalloon* b = newBalloon();
    // QImage shares its pixels until one side is written to, so this keeps the old picture even if
    // the balloon replaces its own.
    const QImage custom = b->skin();
    b->setStyle("Nothing");
    EXPECT_TRUE(b->styleAngles().empty());
    // With an empty list there is no nearest angle, and the result is -1, which is not a tail
    // angle.
    EXPECT_EQ(b->findNearestStyleAngle(), -1);
    EXPECT_EQ(b->skin(), custom);
    EXPECT_EQ(b->textMargins(), (SkinMargins{28, 28, 28, 28}));
}

TEST_F(BalloonTest, OverlayGoesToTheTailCorner) {
    const fs::path folder = styleFolder("x");
    addSkin(folder, "x90.png", 80, 60);
    addSkin(folder, "x45.png", 80, 60);
    // A plain red square of 10 x 10 stands out against the yellow skin, so single pixels are
    // enough to find the overlay.
    QImage red = newBitmap(10, 10);
    red.fill(0xFFFF0000u);
    test::savePng(red, folder / "x90-top.png");
    test::savePng(red, folder / "x45-top.png");

    TKBalloon* b = newBalloon();
    // Larger than the 80 x 60 skin, so the overlay has to be placed by the balloon's size and not
    // by the skin's.
    b->setBounds({0, 0, 120, 90});
    b->setStyle("x");
    b->setTailAngle(90);
    EXPECT_EQ(b->topSide(), -1);
    EXPECT_EQ(b->image().pixel(5, 5), 0xFFFF0000u);

    // Angle 40 is nearer to 45 than to 90. At side 1 the square fills columns 110 to 119 of the
    // 120 pixel picture, so column 115 is red and column 5 is not.
    b->setTailAngle(40);
    EXPECT_EQ(b->topSide(), 1);
    EXPECT_EQ(b->image().pixel(115, 5), 0xFFFF0000u);
    EXPECT_NE(b->image().pixel(5, 5), 0xFFFF0000u);

    // A missing overlay empties it.
    fs::remove(folder / "x45-top.png");
    // Angle 50 snaps to 45 again, yet the files are read anew. With the overlay gone the side also
    // falls back to -1.
    b->setTailAngle(50);
    EXPECT_TRUE(b->topPicture().isNull());
    EXPECT_EQ(b->topSide(), -1);
}

// ---- Canvas picture ---------------------------------------------------------------------------

TEST_F(BalloonTest, TextInkLiesInsideTheSkinMargins) {
    TKBalloon* b = newBalloon();
    b->setCustomBevel(false);
    b->setBounds({0, 0, 220, 140});
    // An empty text gives the bare balloon at the same size. Whatever differs from it later is
    // ink.
    b->setText(buildRTFFromText("", "Verdana", 20, 0, kRtfAlignCenter, clBlack));
    // A deep copy, so drawing the text cannot touch the picture it is compared with.
    const QImage plain = b->image().copy();
    b->setText(
        buildRTFFromText("WWW MMM WWW", "Verdana", 20, kRtfStyleBold, kRtfAlignCenter, clBlack));
    const QImage text = b->image();
    ASSERT_EQ(text.size(), QSize(220, 140));
    test::savePng(text, dir / "balloon.png");
    test::keepArtifact(dir / "balloon.png", "balloon_canvas.png");
    // The Custom skin has 28 on each side, which leaves 164 x 84 of the 220 x 140 picture for the
    // text.
    const SkinMargins m = b->textMargins();
    int ink = 0, outside = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            // Counting differences instead of dark pixels keeps the balloon's dark border and its
            // shadow out of the ink.
            if (text.pixel(x, y) == plain.pixel(x, y))
                continue;
            const bool inside = x >= m.left && x < text.width() - m.right && y >= m.top &&
                                y < text.height() - m.bottom;
            (inside ? ink : outside) += 1;
        }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(outside, 0);
    // Dark ink on the yellow body.
    int dark = 0;
    for (int y = m.top; y < 140 - m.bottom; ++y)
        for (int x = m.left; x < 220 - m.right; ++x)
            if (qRed(text.pixel(x, y)) < 80 && qAlpha(text.pixel(x, y)) == 255)
                ++dark;
    EXPECT_GT(dark, 50);
    // The editor's background is the body's yellow as a TColor, with red in the lowest byte.
    EXPECT_EQ(b->getEditorBackColor(), 0x0000FFFFu) << std::hex << b->getEditorBackColor();
}

TEST_F(BalloonTest, AttachedButtonSitsOppositeTheTailAndWithinThePicture) {
    const fs::path folder = styleFolder("Tall");
    // Text area 10 from the top, 30 from the bottom (the tail side).
    for (int a : {45, 135, 225, 315})
        addSkin(folder, "Tall" + std::to_string(a) + ".png", 100, 80, 10, 10, 12, 30);
    TKBalloon* b = newBalloon();
    b->setStyle("Tall");
    b->setBounds({0, 0, 300, 160});
    b->setButtonMode(kContinueAttach);
    b->setButtonCaption("Go on");
    b->setClickToContinue(true);

    // The flags name the corner opposite the tail. At 45 the tail is at the lower left, so the
    // button goes to the upper right; at 225 it is at the upper right, so the button goes to the
    // lower left.
    struct Case {
        int angle;
        bool right, top;
    } cases[] = {{45, true, true}, {135, true, false}, {225, false, false}, {315, false, true}};
    for (const Case& c : cases) {
        b->setTailAngle(c.angle);
        int x = 0, y = 0;
        const QImage button = b->continueButtonPicture(300, x, y, 160, true);
        // The button's centre is meant for a corner of the text area, moved 8 pixels up or down
        // out of it. That gives 288 or 10 across, and 2 or 138 down.
        const int x0 = c.right ? 300 - 12 : 10;
        const int y0 = c.top ? 10 - 8 : 160 - 30 + 8;
        // Sideways the button is held inside the picture: at least 1 from the left edge, and 2
        // pixels free at the right. A button 60 wide at the right corner would start at 258 but is
        // pulled back to 238.
        EXPECT_EQ(x, std::max(std::min(x0 - button.width() / 2, 300 - button.width() - 2), 1))
            << c.angle;
        EXPECT_EQ(y, y0 - button.height() / 2) << c.angle;
        // The canvas picture shows the button's border there.
        const int bx = std::clamp(x + 1, 0, 299), by = std::clamp(y + button.height() - 2, 0, 159);
        EXPECT_EQ(b->image().pixel(bx, by), b->continueSettings().buttonBorderColor) << c.angle;
    }

    // A balloon narrower than its button: as wide as the balloon, at 1 on
    // the canvas and 0 in the movie.
    b->setBounds({0, 0, 40, 160});
    b->setButtonCaption("A caption far wider than the balloon");
    int x = 0, y = 0;
    QImage button = b->continueButtonPicture(40, x, y, 160, true);
    EXPECT_EQ(button.width(), 40);
    EXPECT_EQ(x, 1);
    button = b->continueButtonPicture(40, x, y, 160, false);
    EXPECT_EQ(x, 0);
}

// ---- Record -----------------------------------------------------------------------------------

void writeBase(TKStream& s, int version) {
    test::writeBaseRecord(s, kKindBalloon, version);
}

// The balloon's own fields with values that differ from every default.
void writeBalloonFields(TKStream& s, int version) {
    // The order of these calls is the record's format. A field carries no name or tag, so one that
    // is moved or left out shifts everything after it.
    s.writeRawString("{\\rtf1 Hello}");
    s.writeWord(135);
    if (version >= 40)
        s.writeByte(2);
    s.writeString("Classic");
    s.writeString("clWhite");
    s.writeString("rectangle");
    // Colours are stored as text, either by name or as "$" with hex digits. The value after the
    // two colours is the border width, then come rounded corners, bevel, shadow and click to
    // continue.
    if (version >= 70) {
        s.writeString("clRed");
        s.writeString("$00123456");
        s.writeInteger(2);
        s.writeBoolean(false);
        s.writeBoolean(false);
        s.writeBoolean(false);
        s.writeBoolean(true);
        // The stream takes a signed number. The cast keeps the bits of an ARGB value whose alpha
        // sets the sign bit.
        s.writeInteger(int32_t(0xFF010203));
        s.writeInteger(int32_t(0xFF040506));
        s.writeInteger(int32_t(0xFF070809));
        s.writeString("Go on");
    }
    if (version >= 80) {
        s.writeBoolean(true);
        s.writeByte(2);
        s.writeInteger(int32_t(0xFF112233));
        s.writeByte(100);
        s.writeInteger(int32_t(0xFF445566));
        s.writeByte(150);
        s.writeString("Arial");
        s.writeInteger(11);
        // Bold and italic are two flags in the record, but the settings combine them into one font
        // style.
        s.writeBoolean(true);
        s.writeBoolean(true);
    }
}

TKStream recordOf(int version, void (*fields)(TKStream&, int) = writeBalloonFields) {
    TKStream s;
    writeBase(s, version);
    fields(s, version);
    // The version is written as one number, so 79 becomes major 7 and minor 9. The reader takes it
    // from the stream to decide which fields to expect.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST_F(BalloonTest, RecordsOfEachVersionReadTheirFieldsAndKeepTheRest) {
    const TKContinueSettings defaults = continueSettingsFromLastUsed(programSettings());
    // The values lie on both sides of 40, 70 and 80, where fields were added, with 110 as a later
    // version that adds none here.
    for (int version : {39, 40, 69, 70, 79, 80, 110}) {
        SCOPED_TRACE(version);
        TKStream s = recordOf(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // Nothing may be left over. A field read with the wrong width, or skipped for this
        // version, would show here even if the values above it were right.
        EXPECT_EQ(s.remaining(), 0);
        auto* b = dynamic_cast<TKBalloon*>(r.object);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->number(), 7);
        EXPECT_EQ(b->text(), "{\\rtf1 Hello}");
        EXPECT_EQ(b->tailAngle(), 135);
        EXPECT_EQ(b->verticalAlign(), version >= 40 ? 2 : 1);
        EXPECT_EQ(b->style(), "Classic");
        EXPECT_EQ(b->color(), clWhite);
        EXPECT_EQ(b->shape(), "rectangle");

        const TKContinueSettings& c = b->continueSettings();
        if (version >= 70) {
            EXPECT_EQ(b->customBodyColor(), clRed);
            EXPECT_EQ(b->customBorderColor(), TColor(0x00123456u));
            EXPECT_EQ(b->customBorderWidth(), 2);
            EXPECT_FALSE(b->customRoundedCorners() || b->customBevel() || b->customShadow());
            EXPECT_TRUE(c.clickToContinue);
            EXPECT_EQ(c.buttonBorderColor, 0xFF010203u);
            EXPECT_EQ(c.buttonFillColor, 0xFF040506u);
            EXPECT_EQ(c.buttonTextColor, 0xFF070809u);
            EXPECT_EQ(c.buttonCaption, "Go on");
        } else {
            // Fields that an older record lacks keep what the balloon took from the settings when
            // it was constructed.
            EXPECT_EQ(b->customBodyColor(), TColor(programSettings().balloonCustomColour()));
            EXPECT_EQ(b->customBorderWidth(), programSettings().balloonCustomBorderWidth());
            EXPECT_TRUE(b->customShadow());
            EXPECT_FALSE(c.clickToContinue);
            EXPECT_EQ(c.buttonFillColor, defaults.buttonFillColor);
            EXPECT_EQ(c.buttonCaption, defaults.buttonCaption);
        }
        if (version >= 80) {
            EXPECT_TRUE(c.buttonUsesText);
            EXPECT_EQ(c.buttonMode, kContinueAlignBottom);
            EXPECT_EQ(c.bandColor, 0xFF112233u);
            EXPECT_EQ(c.bandAlpha, 100);
            EXPECT_EQ(c.bandRolloverColor, 0xFF445566u);
            EXPECT_EQ(c.bandRolloverAlpha, 150);
            EXPECT_EQ(c.buttonFontName, "Arial");
            EXPECT_EQ(c.buttonFontSize, 11);
            EXPECT_EQ(c.buttonFontStyle, kContinueFontBold | kContinueFontItalic);
        } else {
            EXPECT_FALSE(c.buttonUsesText);
            // Attach mode and Tahoma 8 in plain style are fixed values for records before 80. They
            // differ from a new balloon, which has the top band and Verdana, whereas the band
            // colours below do come from the settings.
            EXPECT_EQ(c.buttonMode, kContinueAttach);
            EXPECT_EQ(c.buttonFontName, "Tahoma");
            EXPECT_EQ(c.buttonFontSize, 8);
            EXPECT_EQ(c.buttonFontStyle, 0);
            EXPECT_EQ(c.bandColor, defaults.bandColor);
            EXPECT_EQ(c.bandAlpha, defaults.bandAlpha);
            EXPECT_EQ(c.bandRolloverAlpha, defaults.bandRolloverAlpha);
        }
        // The record has a fixed object number, so the balloon goes before the next version is
        // read onto the same slide.
        b->deleteFromSlide();
    }
}

TEST_F(BalloonTest, SavedRecordReadsBackTheSame) {
    TKBalloon* b = newBalloon();
    b->setBounds({-50, -40, 170, 90});
    b->setStartFrame(12);
    b->setEndFrame(80);
    b->setText(plainRtf("Save me"));
    b->setTailAngle(203);
    b->setVerticalAlign(0);
    b->setStyle("Glossy");
    b->setColor(TColor(0x00123456));
    b->setShape("rectangle");
    b->setCustomBodyColor(clRed);
    b->setCustomBorderColor(clBlue);
    b->setCustomBorderWidth(3);
    b->setCustomRoundedCorners(false);
    b->setCustomBevel(false);
    b->setCustomShadow(false);
    b->setClickToContinue(true);
    b->setButtonBorderColor(0xFF102030);
    b->setButtonFillColor(0xFF405060);
    b->setButtonTextColor(0xFF708090);
    // The two escaped bytes are one letter in UTF-8, so the caption has to survive as text beyond
    // ASCII.
    b->setButtonCaption("Weiter \xC3\xA4");
    b->setButtonUsesText(true);
    b->setButtonMode(kContinueAlignBottom);
    b->setBandColor(0xFF0000FF);
    b->setBandAlpha(12);
    b->setBandRolloverColor(0xFF00FF00);
    b->setBandRolloverAlpha(34);
    b->setButtonFontName("Arial");
    b->setButtonFontSize(10);
    b->setButtonFontStyle(kContinueFontItalic);

    TKStream s;
    ASSERT_TRUE(b->saveToStream(s, false));
    s.setPosition(0);
    // Reading onto another scene leaves the saved balloon alone for the comparison below.
    auto other = newSlide(4);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    auto* c = dynamic_cast<TKBalloon*>(r.object);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->bounds(), b->bounds());
    EXPECT_EQ(c->startFrame(), 12);
    EXPECT_EQ(c->endFrame(), 80);
    EXPECT_EQ(c->text(), b->text());
    EXPECT_EQ(c->tailAngle(), 203);
    EXPECT_EQ(c->verticalAlign(), 0);
    EXPECT_EQ(c->style(), "Glossy");
    EXPECT_EQ(c->color(), TColor(0x00123456u));
    EXPECT_EQ(c->shape(), "rectangle");
    EXPECT_EQ(c->customBodyColor(), clRed);
    EXPECT_EQ(c->customBorderColor(), clBlue);
    EXPECT_EQ(c->customBorderWidth(), 3);
    EXPECT_FALSE(c->customRoundedCorners() || c->customBevel() || c->customShadow());
    EXPECT_EQ(c->continueSettings(), b->continueSettings());

    // Colours as text: a name with "cl", else "$" and eight digits.
    const std::string bytes(reinterpret_cast<const char*>(s.data()), size_t(s.size()));
    EXPECT_NE(bytes.find("$00123456"), std::string::npos);
    EXPECT_NE(bytes.find("clRed"), std::string::npos);
    EXPECT_NE(bytes.find("clBlue"), std::string::npos);
}

TEST_F(BalloonTest, DamagedRecordIsReportedAndLeavesNoObject) {
    TKStream whole = recordOf(110);
    const int64_t size = whole.size();
    // The cuts hit different places. One byte takes the last flag, 12 split the length of the font
    // name, 40 end the record after the first button colour, and 70 end it just before the fields
    // added with version 70.
    for (int64_t cut : {size - 1, size - 12, size - 40, size - 70}) {
        TKStream s;
        s.setBytes(std::vector<uint8_t>(whole.bytes().begin(), whole.bytes().begin() + cut));
        s.setVersion(11, 0);
        const int before = slide->layers().count();
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        EXPECT_EQ(r.status, TKObjectReadStatus::Failed) << cut;
        EXPECT_NE(r.error.find("ends early"), std::string::npos) << r.error;
        // The half-read balloon must be off the slide again, or a failed load would leave an
        // object nobody asked for.
        EXPECT_EQ(slide->layers().count(), before);
    }
}

TEST_F(BalloonTest, SnapshotTakesTheSpeechAsideAndBringsItBack) {
    TKBalloon* b = newBalloon();
    const fs::path speech = owner.folder / "3b1.mp3";
    test::writeFile(speech, {1, 2, 3});
    ASSERT_TRUE(b->hasSpeech());

    TKStream s;
    // The second argument asks for a snapshot. Saving then moves the speech file to a name of its
    // own and writes that name into the record.
    ASSERT_TRUE(b->saveToStream(s, true));
    EXPECT_FALSE(fs::exists(speech));
    EXPECT_TRUE(fs::exists(owner.folder / "3u1.sc"));
    // Deleting a balloon also deletes its speech file. The speech survives here because the
    // snapshot has already moved it away.
    b->deleteFromSlide();

    s.setPosition(0);
    const TKObjectReadResult r = owner.registry.readObject(s, *slide, true);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    EXPECT_EQ(test::readFile(speech), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(owner.folder / "3u1.sc"));

    // A normal record has neither field.
    TKStream normal;
    ASSERT_TRUE(dynamic_cast<TKBalloon*>(r.object)->saveToStream(normal, false));
    // The snapshot adds one byte for the flag, two for the length of the name and six for
    // "3u1.sc", so it is nine bytes longer.
    EXPECT_EQ(normal.size() + 1 + 2 + 6, s.size());
}

TEST_F(BalloonTest, SnapshotNameFromTheRecordStaysInTheWorkingFolder) {
    const fs::path secret = dir / "secret.sc";
    test::writeFile(secret, {9});
    TKStream s;
    writeBase(s, 110);
    writeBalloonFields(s, 110);
    // Writes the two snapshot fields by hand: the flag that there is speech, and the file name,
    // here one that leads out of the working folder.
    s.writeBoolean(true);
    s.writeString("../secret.sc");
    s.setPosition(0);
    const TKObjectReadResult r = owner.registry.readObject(s, *slide, true);
    // A name that is refused costs the balloon its speech but not the whole record.
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_FALSE(dynamic_cast<TKBalloon*>(r.object)->hasSpeech());
}

TEST_F(BalloonTest, SpeechOfAnOldRecordIsEncodedAgain) {
    // The record's object number is 7 and the scene's is 3, so this is the file in which the
    // balloon will look for its speech.
    const fs::path speech = owner.folder / "3b7.mp3";
    // One second in stereo at 44100, a form that must be encoded anew to become the canonical
    // clip.
    test::writeMp3(speech, test::tone(440, 44100, 44100), 44100, 2, 128);
    TKStream s = recordOf(79);
    const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    // The old speech must not stay behind under its temporary name, whether encoding works or, as
    // further down, fails.
    EXPECT_FALSE(fs::exists(owner.folder / "_oldtts.mp3"));
    test::expectCanonicalClip(speech);

    // A speech file the decoder cannot read is kept as it is.
    test::writeFile(speech, {'n', 'o', 'p', 'e'});
    r.object->deleteFromSlide();
    // Deleting the first balloon took the speech file with it, so it is written again for the
    // second read.
    test::writeFile(speech, {'n', 'o', 'p', 'e'});
    TKStream again = recordOf(79);
    ASSERT_EQ(owner.registry.readObject(again, *slide, false).status, TKObjectReadStatus::Object);
    EXPECT_EQ(test::readFile(speech), (std::vector<uint8_t>{'n', 'o', 'p', 'e'}));
    EXPECT_FALSE(fs::exists(owner.folder / "_oldtts.mp3"));
}

// ---- Speech ---------------------------------------------------------------------------------

TEST_F(BalloonTest, SpeechTiming) {
    // In these cases the pause is the end frame less the closing transition less one: 60 - 7 - 1 =
    // 52. The speech starts after the opening transition, 10 + 5 = 15. Where that would be past
    // the pause, as 15 against 13, it starts with the balloon at 10. It does not start before
    // frame 2, even for a balloon that starts on frame 1.
    struct Case {
        int start, end, in, out;
        int speechStart, pause;
    } cases[] = {
        {1, 60, 0, 0, 2, 59},   {10, 11, 0, 0, 10, 10}, {10, 12, 0, 0, 10, 11},
        {10, 60, 5, 7, 15, 52}, {10, 14, 5, 0, 10, 13}, {1, 1, 0, 0, 2, 0},
    };
    TKBalloon* b = newBalloon();
    for (const Case& c : cases) {
        b->setStartFrame(c.start);
        b->setEndFrame(c.end);
        b->transition(kTransitionIn).duration = c.in;
        b->transition(kTransitionOut).duration = c.out;
        EXPECT_EQ(b->getSpeechStartFrame(), c.speechStart) << c.start << ".." << c.end;
        EXPECT_EQ(b->getPauseFrame(), c.pause) << c.start << ".." << c.end;
    }
}

TEST_F(BalloonTest, GeneratedSpeechIsACanonicalClipAndFailuresKeepTheOldOne) {
    // A synthesizer that gives a tone, records the text it was asked to speak and fails on
    // request, so the test needs no installed voice.
    test::ToneSynth synth;
    TProgramSettings settings;
    const TTSEnvironment env{&synth, &settings, {}};
    TKBalloon* b = newBalloon();
    b->setText(plainRtf("  Read me aloud  "));
    ASSERT_TRUE(b->generateSpeech(env));
    // Looks for the words inside the spoken text, because the blanks around them may or may not be
    // passed on.
    EXPECT_NE(synth.lastText.find("Read me aloud"), std::string::npos);
    ASSERT_TRUE(b->hasSpeech());
    test::expectCanonicalClip(b->getSpeechFileName());
    // The uncompressed sound is only a step on the way to the MP3 and must not stay in the working
    // folder.
    EXPECT_FALSE(fs::exists(owner.folder / "tts.wav"));
    // 1.5 s at 30 frames per second, within the codec's padding.
    EXPECT_NEAR(b->getSpeechFrameCount(), 45, 2);

    const auto before = test::readFile(b->getSpeechFileName());
    synth.fail = true;
    // The old speech may be replaced only after the new one is complete, so a failed synthesis
    // leaves the file byte for byte as it was.
    EXPECT_FALSE(b->generateSpeech(env));
    EXPECT_EQ(test::readFile(b->getSpeechFileName()), before);

    // A blank text has no speech.
    b->setText(plainRtf(" \r\n "));
    // The result is false as for a failure, but here the old speech is deleted, since there are no
    // words left that it could belong to.
    EXPECT_FALSE(b->generateSpeech(env));
    EXPECT_FALSE(b->hasSpeech());
}

TEST_F(BalloonTest, SpeechPauseOnlyWithoutAnotherPause) {
    TKBalloon* b = newBalloon();
    b->setStartFrame(10);
    b->setEndFrame(30);
    // Two seconds of speech from frame 11 outlast the pause frame 29.
    test::writeMp3(b->getSpeechFileName(), test::tone(300, 22050, 44100), 22050, 1);
    // The tone has 44100 samples at 22050 per second, so it lasts 60 frames, while the balloon is
    // on screen for about 20.
    ASSERT_TRUE(b->speechOutlastsPause());
    EXPECT_TRUE(b->needsSpeechPause());

    // Waiting for the click already stops the movie, so a second pause for the speech is not
    // needed.
    b->setClickToContinue(true);
    EXPECT_FALSE(b->needsSpeechPause());
    b->setClickToContinue(false);

    // The mark goes one frame after getPauseFrame, which is frame 30 here, and still counts as a
    // pause of this balloon.
    const int index = slide->marks().addMark("Stop", b->getPauseFrame() + 1);
    ASSERT_GE(index, 0);
    TKTimelineMark* mark = slide->marks().getMark(index);
    mark->setAction(TKTimelineMark::kStop);
    EXPECT_FALSE(b->needsSpeechPause());
    // The mark itself is no pause; only its stop action is. Without the action the speech needs
    // its own pause again.
    mark->setAction(TKTimelineMark::kNone);
    EXPECT_TRUE(b->needsSpeechPause());

    // The pause moves to frame 199, long after the 60 frames of speech are over.
    b->setEndFrame(200);
    EXPECT_FALSE(b->speechOutlastsPause());
    EXPECT_FALSE(b->needsSpeechPause());
}

// ---- Clone, delete, size and time -------------------------------------------------------------

TEST_F(BalloonTest, CloneIsAnIndependentCopyWithItsOwnSpeech) {
    TKBalloon* b = newBalloon();
    b->setBounds({0, 0, 200, 120});
    b->setText(plainRtf("Original"));
    b->setTailAngle(45);
    b->setCustomBorderWidth(2);
    b->setClickToContinue(true);
    b->setButtonCaption("Next");
    // Two arbitrary bytes are enough, because cloning copies the speech file without decoding it.
    test::writeFile(b->getSpeechFileName(), {5, 6});
    test::ScopedEditState edit(*slide);
    slide->selectObject(b);

    auto other = newSlide(8);
    test::ScopedEditState otherEdit(*other);
    auto* copy = dynamic_cast<TKBalloon*>(b->clone(*other));
    ASSERT_TRUE(copy);
    EXPECT_EQ(&copy->scene(), other.get());
    // The copy becomes the selected object of the scene it was added to.
    EXPECT_EQ(other->currentObject(), copy);
    EXPECT_EQ(copy->text(), b->text());
    EXPECT_EQ(copy->tailAngle(), 45);
    EXPECT_EQ(copy->customBorderWidth(), 2);
    EXPECT_EQ(copy->continueSettings(), b->continueSettings());
    EXPECT_EQ(copy->skin(), b->skin());
    EXPECT_EQ(test::readFile(copy->getSpeechFileName()), (std::vector<uint8_t>{5, 6}));
    // The name is built from scene and object number, so the copy has a file of its own and
    // deleting one balloon does not silence the other.
    EXPECT_NE(copy->getSpeechFileName(), b->getSpeechFileName());

    copy->setText(plainRtf("Changed"));
    copy->setButtonCaption("Other");
    copy->setCustomBorderWidth(5);
    EXPECT_EQ(b->getCaption(), "Original");
    EXPECT_EQ(b->continueSettings().buttonCaption, "Next");
    EXPECT_EQ(b->customBorderWidth(), 2);

    // An existing speech file of the copy's name is kept.
    auto third = newSlide(9);
    // The copy will be number 1 on scene 9, so this is exactly the name its speech would get. The
    // file that is already there wins.
    test::writeFile(owner.folder / "9b1.mp3", {7});
    auto* again = b->clone(*third);
    ASSERT_TRUE(again);
    EXPECT_EQ(test::readFile(owner.folder / "9b1.mp3"), (std::vector<uint8_t>{7}));
}

TEST_F(BalloonTest, DeletingRemovesTheSpeech) {
    TKBalloon* b = newBalloon();
    // The name has to be fetched first, since the balloon must not be used after deleteFromSlide.
    const fs::path speech = b->getSpeechFileName();
    test::writeFile(speech, {1});
    b->deleteFromSlide();
    EXPECT_FALSE(fs::exists(speech));
    EXPECT_EQ(slide->layers().count(), 0);
}

TEST_F(BalloonTest, AutoSizeKeepsTheCornerOfTheTail) {
    struct Case {
        // At 45 and 315 the tail is at the bottom, so the lower edge stays at 400 and the top
        // comes down. At 135 and 225 the tail is at the top and the upper edge stays at 100.
        int angle;
        bool keepsTop;
    } cases[] = {{45, false}, {135, true}, {225, true}, {315, false}};
    for (const Case& c : cases) {
        TKBalloon* b = newBalloon();
        b->setShape("rectangle");
        b->setTailAngle(c.angle);
        b->setBounds({100, 100, 400, 400});
        b->setText(plainRtf("Short"));
        b->autoSize(false);
        // The text wraps at the width; the height shrinks to the text.
        const TFloatRect r = b->bounds();
        EXPECT_EQ(r.width(), 300) << c.angle;
        EXPECT_LT(r.height(), 200) << c.angle;
        // However short the text, the height does not go below the 110 of the Custom skin.
        EXPECT_GE(r.height(), 110) << c.angle;
        EXPECT_EQ(c.keepsTop ? r.top : r.bottom, c.keepsTop ? 100 : 400) << c.angle;
        b->deleteFromSlide();
    }
}

TEST_F(BalloonTest, NewBalloonOfTheToolBecomesATwoHundredPixelRectangle) {
    TKBalloon* b = newBalloon();
    // Shows that the shape is changed by autoSize(true) below and was no rectangle before.
    ASSERT_EQ(b->shape(), "ellipse");
    b->autoSize(true);
    EXPECT_EQ(b->shape(), "Rectangle");
    EXPECT_EQ(b->bounds().width(), 200);
    // The text decides the height, with the skin's minimum as the lower limit.
    EXPECT_GE(b->bounds().height(), 110);
    EXPECT_EQ(b->image().width(), 200);
}

TEST_F(BalloonTest, AutoTimeIsTheReadingTimeBetweenTheTransitions) {
    TKBalloon* b = newBalloon();
    b->setStartFrame(10);
    b->transition(kTransitionIn).duration = 10;
    b->transition(kTransitionOut).duration = 5;
    // 20 words at 200 per minute: 180 frames.
    std::string words;
    // The blank after the last word must not count as one more word, which would add nine frames.
    for (int i = 0; i < 20; ++i)
        words += "word ";
    b->setText(plainRtf(words));
    b->autoTime();
    // Start, both transitions and the reading time add up to 205, so the text stays readable for
    // its full time between the transitions.
    EXPECT_EQ(b->endFrame(), 10 + 10 + 5 + 180);
}

// ---- Registration ---------------------------------------------------------------------------

TEST_F(BalloonTest, KindIsRegisteredWithItsProperties) {
    const TKObjectKindDescriptor* kind = findObjectKind(kKindBalloon);
    ASSERT_TRUE(kind);
    EXPECT_STREQ(kind->displayName, "Balloon");
    EXPECT_TRUE(owner.registry.hasKind(kKindBalloon));

    // A failed creation turns into null here, which the next check catches before the object is
    // used.
    TKBase* object = owner.registry.createObject(kKindBalloon, *slide).value_or(nullptr);
    ASSERT_TRUE(dynamic_cast<TKBalloon*>(object));
    const TKPropertyDescriptor* tail = kind->property("tailAngle");
    ASSERT_TRUE(tail);
    EXPECT_EQ(std::get<int64_t>(tail->get(*object)), 315);
    EXPECT_TRUE(tail->set(*object, int64_t(45)));
    EXPECT_EQ(dynamic_cast<TKBalloon*>(object)->tailAngle(), 45);
    // The setter checks range and type and reports a refusal by returning false. An angle of 400
    // is too large, and the text "45" is not turned into a number.
    EXPECT_FALSE(tail->set(*object, int64_t(400)));
    EXPECT_FALSE(tail->set(*object, std::string("45")));

    const TKPropertyDescriptor* mode = kind->property("buttonMode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->choices.size(), 3u);
    EXPECT_TRUE(mode->set(*object, int64_t(0)));
    EXPECT_EQ(dynamic_cast<TKBalloon*>(object)->continueSettings().buttonMode, 0);
    for (const TKPropertyDescriptor& p : kind->properties) {
        EXPECT_TRUE(p.get && p.set) << p.id;
        // Every property reads back what it reads.
        EXPECT_TRUE(p.set(*object, p.get(*object))) << p.id;
    }
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// The data folder's styles: every shape and colour has a picture for each
// tail angle, its markers give a text area on the body, and everything
// drawn outside the body is the tail, in the corner of the tail's angle.
TEST(BalloonStyles, GeneratedSkinsHaveEveryAngleTheirMarkersAndTheTail) {
    test::ensureGuiApplication();
    const fs::path depot = SC_TEST_DEPOT_DIR;
    test::BalloonsFolderGuard guard(depot / "Objects" / "Balloons");
    test::TempDir dir;
    test::ObjectsOwner owner;
    owner.folder = dir.path();
    TKSlide slide(owner);
    auto* b = TKBase::construct<TKBalloon>(slide);

    const std::vector<std::string> styles =
        listFolderNames(ucommon().balloonsFolder, FolderListMode::Folders, false);
    // Without this check an empty or misplaced folder would let the loops run zero times and the
    // test pass.
    ASSERT_FALSE(styles.empty());
    for (const std::string& style : styles)
        for (const std::string shape : {"ellipse", "rectangle"})
            for (const TColor colour : {TColor(0x00FFFF), clWhite}) {
                SCOPED_TRACE(style + "/" + shape + "/" + colorToText(colour));
                b->setStyle(style);
                b->setShape(shape);
                b->setColor(colour);
                // A sorted copy, because the balloon keeps its angles in the text order of the
                // file names while the fixed list is compared in rising order.
                std::vector<int32_t> angles = b->styleAngles();
                std::sort(angles.begin(), angles.end());
                ASSERT_EQ(angles, std::vector<int32_t>(kBalloonTailAngles.begin(),
                                                       kBalloonTailAngles.end()));
                for (int angle : kBalloonTailAngles) {
                    b->setTailAngle(angle);
                    // With a picture for each angle nothing may be snapped to a neighbour, or the
                    // pixels below would belong to another tail.
                    ASSERT_EQ(b->findNearestStyleAngle(), angle);
                    const QImage& skin = b->skin();
                    const SkinMargins m = b->textMargins();
                    // Margins of zero would mean that no markers were found in the picture.
                    ASSERT_NE(m, SkinMargins{}) << angle;
                    const int w = skin.width(), h = skin.height();
                    // The corner pixels of the text area, the last ones still inside, hence the
                    // minus one at the right and the bottom. All four must lie on the opaque body.
                    for (auto [x, y] : {std::pair{m.left, m.top},
                                        {w - m.right - 1, m.top},
                                        {m.left, h - m.bottom - 1},
                                        {w - m.right - 1, h - m.bottom - 1}})
                        EXPECT_EQ(qAlpha(skin.pixel(x, y)), 255) << angle << " " << x << "," << y;

                    // Angles up to 180 have the tail on the left; up to 90 or above 270 it is at
                    // the bottom. So 45 is lower left, 135 upper left, 203 upper right and 293
                    // lower right.
                    const bool left = angle <= 180, bottom = angle <= 90 || angle > 270;
                    int tail = 0;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            // Soft edges and shadow are partly transparent and may lie anywhere,
                            // so only fully opaque pixels are looked at.
                            if (qAlpha(skin.pixel(x, y)) != 255)
                                continue;
                            // The inner part, 12 pixels away from each edge, belongs to the body.
                            // What is opaque in the remaining rim counts as tail and must lie in
                            // the quarter of its angle.
                            if (x >= 12 && x < w - 12 && y >= 12 && y < h - 12)
                                continue;
                            ++tail;
                            EXPECT_EQ(x < w / 2, left) << angle << " " << x << "," << y;
                            EXPECT_EQ(y >= h / 2, bottom) << angle << " " << x << "," << y;
                        }
                    // A picture without any tail would pass the checks on single pixels, so a few
                    // must have been seen.
                    EXPECT_GT(tail, 5) << angle;
                }
            }
}

} // namespace
} // namespace sc
