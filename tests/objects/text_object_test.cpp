// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/text_object.h"

#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/typed_stream.h"
#include "objects/object_kinds.h"
#include "objects_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::SceneFixture;

struct TextTest : SceneFixture {
    TKText* newText() {
        auto* t = TKBase::construct<TKText>(*slide);
        // The number becomes part of the speech file's name, so the clone test can expect 3t1.mp3
        // for a text made here.
        t->setNumber(1);
        return t;
    }
};

// Pixels of the picture with any opacity.
int inkedPixels(const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += qAlpha(picture.pixel(x, y)) > 0;
    // Each comparison adds 0 or 1, so faint edge pixels of the letters count as much as solid
    // ones.
    return n;
}

// The picture has its full size right after construction, with no call of render() by the test.
TEST_F(TextTest, NewTextIsAWhiteCentredTextAreaOnTheLastUsedBox) {
    TKText* t = newText();
    EXPECT_EQ(t->kind(), kKindText);
    EXPECT_EQ(t->depthCount(), 2);
    EXPECT_EQ(t->bounds().width(), 150);
    EXPECT_EQ(t->bounds().height(), 200);
    EXPECT_EQ(t->image().size(), QSize(150, 200));
    EXPECT_EQ(t->getCaption(), "Text area");
    EXPECT_EQ(getRTFTextColor(t->text()), clWhite);
    EXPECT_EQ(t->verticalAlign(), 0);
    EXPECT_EQ(t->outlineColor(), kNoOutline);
    EXPECT_EQ(t->box(), lastUsedTextBox(programSettings()));
    EXPECT_EQ(t->box().borderSize, 4);
    EXPECT_EQ(t->box().padding, 6);
    EXPECT_TRUE(t->box().gradient && t->box().shadow);
    EXPECT_EQ(t->box().opacity, 255);
    // Margins 13 on every side: (13 + 13 + 4) square at least.
    EXPECT_EQ(t->minWidth(), 30);
    EXPECT_EQ(t->minHeight(), 30);
}

// The margin is the same on all four sides: 3 for the shadow if it is on, plus border and padding.
// So 3 + 4 + 6 = 13, without the shadow 10, and 3 + 10 + 15 = 28.
TEST_F(TextTest, MarginsAreShadowBorderAndPaddingForDrawingAndAutoSizeAlike) {
    struct Case {
        bool shadow;
        int border, padding, opacity, margin;
    };
    for (const Case& c :
         {Case{true, 4, 6, 255, 13}, Case{true, 4, 6, 0, 13}, Case{false, 4, 6, 255, 10},
          Case{false, 0, 0, 0, 0}, Case{true, 10, 15, 128, 28}}) {
        SCOPED_TRACE(c.margin);
        TKText* t = newText();
        t->setDropShadow(c.shadow);
        t->setBorderSize(c.border);
        t->setPadding(c.padding);
        t->setOpacity(c.opacity);
        EXPECT_EQ(t->getTextMargins(), (SkinMargins{c.margin, c.margin, c.margin, c.margin}));
        // Auto size fits the text inside the same margins the drawing uses,
        // whatever the opacity.
        t->setBounds({0, 0, 300, 300});
        t->autoSize(false);
        // Both values go in as the current size and come out as the needed one, so they start at
        // the 300 of the bounds.
        int w = 300, h = 300;
        getRTFNeededSize(t->text(), c.margin, c.margin, c.margin, c.margin, true, t->minWidth(),
                         t->minHeight(), w, h);
        EXPECT_EQ(t->bounds().width(), w);
        EXPECT_EQ(t->bounds().height(), h);
        // Takes the text off the slide again, so that each case starts without the one before.
        t->deleteFromSlide();
    }
}

// Compares the same text with its box, without it, and then with only the shadow added. The pixels
// tested lie on the left border, in the middle and in the corner.
TEST_F(TextTest, OpacityZeroDrawsNoBoxAndTheShadowGoesToTheLetters) {
    TKText* t = newText();
    t->setBounds({0, 0, 160, 80});
    t->setOpacity(255);
    // A copy of the picture, which keeps the boxed state while the text is drawn anew below.
    const QImage boxed = t->image();
    // The border's colour three pixels in (inside the shadow margin).
    EXPECT_EQ(boxed.pixel(3, 40), t->box().borderColor);
    EXPECT_EQ(qAlpha(boxed.pixel(80, 40)), 255);

    // The shadow goes off first, so that the count taken next holds nothing but the letters.
    t->setDropShadow(false);
    t->setOpacity(0);
    const int bare = inkedPixels(t->image());
    EXPECT_GT(bare, 0);
    EXPECT_EQ(qAlpha(t->image().pixel(3, 40)), 0);
    EXPECT_EQ(qAlpha(t->image().pixel(1, 1)), 0);
    t->setDropShadow(true);
    EXPECT_GT(inkedPixels(t->image()), bare) << "the letters cast no shadow";
    // A shadow cast by the box would reach the corner; one cast by the letters leaves it clear.
    EXPECT_EQ(qAlpha(t->image().pixel(1, 1)), 0);
}

TEST_F(TextTest, OutlineAndAlignmentReachThePicture) {
    TKText* t = newText();
    // Without box and shadow only the letters leave ink, so the first inked row is the top of the
    // word.
    t->setOpacity(0);
    t->setDropShadow(false);
    t->setText(buildRTFFromText("Word", "Verdana", 14, 0, kRtfAlignCenter, clWhite));
    auto firstInkRow = [](const QImage& p) {
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (qAlpha(p.pixel(x, y)) > 0)
                    return y;
        // No ink at all gives -1, which can't pass the comparison with a lower row below.
        return -1;
    };
    const int top = firstInkRow(t->image());
    t->setVerticalAlign(2);
    // The area is 200 high. Centring the word could move it down by less than 100, half of the
    // free height, so more than 100 shows that it went to the bottom.
    EXPECT_GT(firstInkRow(t->image()), top + 100);
    const int plain = inkedPixels(t->image());
    t->setOutlineColor(0xFF000000);
    // The letters themselves are unchanged, so the added pixels can only come from the outline.
    EXPECT_GT(inkedPixels(t->image()), plain);
}

// ---- Record -----------------------------------------------------------------------------------

// The text's own fields of the layout of `version`, each unlike its default.
void writeTextFields(TKStream& s, int version) {
    // The fields that came with 4.0, 8.0 and 9.0 stand between the older ones and not at the end.
    // That is why the same version is tested several times: the reader finds each field only by
    // its place.
    s.writeInteger(int32_t(0xFF112233));
    s.writeByte(7);
    if (version >= 80) {
        s.writeInteger(9);
        s.writeBoolean(false);
    }
    s.writeInteger(int32_t(0xFF445566));
    if (version >= 80)
        s.writeInteger(int32_t(0xFF778899));
    s.writeInteger(100);
    if (version >= 80)
        s.writeBoolean(false);
    if (version >= 90)
        s.writeInteger(int32_t(0xFF000000));
    if (version >= 40)
        s.writeByte(2);
    // The text comes last in every layout, so a record cut short by a single byte breaks off
    // inside it.
    s.writeRawString("{\\rtf1 Old}");
}

TKStream textRecordOf(int version) {
    TKStream s;
    test::writeBaseRecord(s, kKindText, version);
    writeTextFields(s, version);
    // 89 becomes 8 and 9, 110 becomes 11 and 0. The position is then set back, as reading starts
    // where the stream stands.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST_F(TextTest, RecordsOfEachVersionReadTheirFieldsAndKeepTheRest) {
    // Fetched before any record is read: the second fill colour and the shadow of records older
    // than 8.0 are expected to come from here.
    const TKTextBox fresh = lastUsedTextBox(programSettings());
    // 39 and 40, 79 and 80, 89 and 90 lie on either side of a change of the layout; 110 is the
    // current one.
    for (int version : {39, 40, 79, 80, 89, 90, 110}) {
        SCOPED_TRACE(version);
        TKStream s = textRecordOf(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        EXPECT_EQ(s.remaining(), 0);
        auto* t = dynamic_cast<TKText*>(r.object);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->number(), 7);
        EXPECT_EQ(t->text(), "{\\rtf1 Old}");
        const TKTextBox& b = t->box();
        EXPECT_EQ(b.borderColor, 0xFF112233u);
        EXPECT_EQ(b.borderSize, 7);
        EXPECT_EQ(b.fillColor1, 0xFF445566u);
        EXPECT_EQ(b.opacity, 100);
        // Padding is not taken from the last used box when the record lacks it but becomes 0; the
        // gradient is likewise off for old records.
        EXPECT_EQ(b.padding, version >= 80 ? 9 : 0);
        EXPECT_FALSE(b.gradient);
        EXPECT_EQ(b.fillColor2, version >= 80 ? 0xFF778899u : fresh.fillColor2);
        EXPECT_EQ(b.shadow, version >= 80 ? false : fresh.shadow);
        EXPECT_EQ(t->outlineColor(), version >= 90 ? 0xFF000000u : kNoOutline);
        EXPECT_EQ(t->verticalAlign(), version >= 40 ? 2 : 0);
        // The minimum size follows the stored margins.
        const int m = t->getTextMargins().left;
        // From 8.0 on the record has border 7, padding 9 and no shadow, so the margin is 16 and
        // the minimum width 2 * 16 + 4 = 36.
        EXPECT_EQ(t->minWidth(), 2 * m + 4);
        t->deleteFromSlide();
    }
}

TEST_F(TextTest, SavedRecordReadsBackTheSame) {
    TKText* t = newText();
    t->setBounds({-40, -30, 220, 90});
    // The two escaped bytes are one letter in UTF-8, so the round trip also covers a character
    // outside ASCII.
    t->setText(buildRTFFromText("Save me \xC3\xA4", "Verdana", 12, 0, kRtfAlignLeft, clBlack));
    t->setVerticalAlign(1);
    t->setOutlineColor(0xFF102030);
    t->assignBox({0xFF010203, 3, 5, false, 0xFF040506, 0xFF070809, 190, false});
    // Draws the text with all the values set above, so that the picture compared at the end
    // belongs to them.
    t->render();
    TKStream s;
    ASSERT_TRUE(t->saveToStream(s, false));
    s.setPosition(0);
    // Reading into another slide keeps the original beside the copy for the comparison.
    auto other = newSlide(4);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    auto* c = dynamic_cast<TKText*>(r.object);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->bounds(), t->bounds());
    EXPECT_EQ(c->text(), t->text());
    EXPECT_EQ(c->verticalAlign(), 1);
    EXPECT_EQ(c->outlineColor(), 0xFF102030u);
    EXPECT_EQ(c->box(), t->box());
    // Compares the pictures pixel by pixel, which also catches a value that was read back but not
    // used for drawing.
    EXPECT_EQ(c->image(), t->image());
}

TEST_F(TextTest, DamagedRecordIsReportedAndLeavesNoObject) {
    TKStream whole = textRecordOf(110);
    const int64_t size = whole.size();
    // The stored text has 11 characters, so one byte less ends inside it, while 14 or 20 less end
    // before its first character.
    for (int64_t cut : {size - 1, size - 14, size - 20}) {
        TKStream s;
        s.setBytes(std::vector<uint8_t>(whole.bytes().begin(), whole.bytes().begin() + cut));
        // The bytes alone don't carry the version to the new stream; without it the reader could
        // not choose the layout that was cut.
        s.setVersion(11, 0);
        const int before = slide->layers().count();
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        EXPECT_EQ(r.status, TKObjectReadStatus::Failed) << cut;
        EXPECT_NE(r.error.find("the text record ends early"), std::string::npos) << r.error;
        // The object begun by the reader must be gone from the slide after each failed read.
        EXPECT_EQ(slide->layers().count(), before);
    }
}

TEST_F(TextTest, CloneCopiesTheBoxTextAndSpeech) {
    TKText* t = newText();
    t->assignBox({0xFF010203, 2, 3, false, 0xFF040506, 0xFF070809, 77, true});
    t->setOutlineColor(0xFF00FF00);
    t->setVerticalAlign(2);
    // Three bytes stand in for the speech, as the test looks only at whether the file exists and
    // what it is called.
    test::writeFile(t->getSpeechFileName(), std::vector<uint8_t>{1, 2, 3});
    auto other = newSlide(5);
    auto* c = dynamic_cast<TKText*>(t->clone(*other));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->box(), t->box());
    EXPECT_EQ(c->outlineColor(), 0xFF00FF00u);
    EXPECT_EQ(c->verticalAlign(), 2);
    EXPECT_EQ(c->text(), t->text());
    EXPECT_TRUE(c->hasSpeech());
    // The copy needs a file of its own; with a shared one, deleting the copy would take the speech
    // from the original.
    EXPECT_NE(c->getSpeechFileName(), t->getSpeechFileName());
    EXPECT_EQ(t->getSpeechFileName().filename(), "3t1.mp3");
    c->deleteFromSlide();
    // The slide's number leads the name, so on slide 5 the copy's file is 5t1.mp3. It has to go
    // together with the text.
    EXPECT_FALSE(fs::exists(other->workingFolder() / "5t1.mp3"));
}

TEST_F(TextTest, SpeechOfATextAtFrameOneStartsAtFrameTwo) {
    TKText* t = newText();
    t->setStartFrame(1);
    t->setEndFrame(90);
    // Without a fade-in there is nothing that would delay the speech, so the 2 comes from the rule
    // for frame one alone.
    t->transition(kTransitionIn).duration = 0;
    EXPECT_EQ(t->getSpeechStartFrame(), 2);
}

TEST_F(TextTest, KindIsRegisteredWithItsProperties) {
    const TKObjectKindDescriptor* d = findObjectKind(kKindText);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->id, "text");
    TKText* t = newText();
    const TKPropertyDescriptor* opacity = d->property("opacity");
    ASSERT_TRUE(opacity);
    // Property values are held in a variant, so the numbers are cast to the int64_t that it holds.
    EXPECT_TRUE(opacity->set(*t, int64_t(50)));
    EXPECT_EQ(t->box().opacity, 50);
    // A value out of range is refused and not clamped: 256 returns false and the 50 set before
    // stays.
    EXPECT_FALSE(opacity->set(*t, int64_t(256)));
    EXPECT_EQ(std::get<int64_t>(opacity->get(*t)), 50);
    EXPECT_TRUE(d->property("outlineColor"));
    EXPECT_TRUE(owner.registry.hasKind(kKindText));
}

} // namespace
} // namespace sc
