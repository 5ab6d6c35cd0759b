// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/edit_box.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/typed_stream.h"
#include "interactive_test_support.h"
#include "objects/balloon.h"
#include "objects/object_kinds.h"
#include "objects_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Colour of the hand-made skin, looked for again in the finished picture of the box.
constexpr QRgb kSkinColour = 0xFF30A050u;

// Points the edits folder, a setting shared by the whole program, to another place for as long as
// the guard lives and then puts the old value back. Without that, later tests would look for their
// styles in the folder of this one.
class EditsFolderGuard {
public:
    // The old value is saved in the initialiser, before the body overwrites it. The slash is added
    // because the folder is kept with its separator at the end.
    explicit EditsFolderGuard(const fs::path& folder) : m_saved(ucommon().editsFolder) {
        ucommon().editsFolder = folder.string() + "/";
    }
    ~EditsFolderGuard() { ucommon().editsFolder = m_saved; }

private:
    std::string m_saved;
};

// A style "Plain" in grey (margins 7, 4, 8, 5) with a focus picture, and a
// style "Bare" in grey without one.
struct EditBoxTest : test::SceneFixture {
    // Being a member of the derived fixture, the guard is destroyed before the base fixture, so
    // the old folder is set again first.
    std::unique_ptr<EditsFolderGuard> edits;

    void SetUp() override {
        // The base comes first because the style files are written below its working folder.
        test::SceneFixture::SetUp();
        const fs::path root = dir / "Edits";
        edits = std::make_unique<EditsFolderGuard>(root);
        // The skin is 40 x 24 pixels. The margins leave 40 - 7 - 8 = 25 columns and 24 - 4 - 5 =
        // 15 rows in the middle.
        const QImage skin = test::handSkin(40, 24, kSkinColour, 7, 4, 8, 5);
        // Styles are found as style folder, colour folder and a file with the name of the style;
        // the focus picture has " focus" added to that name.
        test::savePng(skin, root / "Plain" / "Gray" / "Plain.png");
        QImage focus = newBitmap(40, 24);
        focus.fill(0xFFFFFFFFu);
        focus.setPixel(3, 3, 0xFFFF8000u);
        test::savePng(focus, root / "Plain" / "Gray" / "Plain focus.png");
        test::savePng(skin, root / "Bare" / "Gray" / "Bare.png");
    }

    // Makes a finished box of 200 x 30. The colour is set before the style because the skins lie
    // in a folder for each colour: 0x808080 goes with the "Gray" folder filled above.
    TKEdit* newEdit(const std::string& style = "Plain") {
        auto* e = TKBase::construct<TKEdit>(*slide);
        e->setNumber(1);
        e->setColor(TColor(0x808080));
        e->setStyle(style);
        e->setBounds({-100, -15, 100, 15});
        // Draws the box at once, so that tests can look at image() without another step.
        e->render();
        return e;
    }
};

TEST_F(EditBoxTest, NewBoxHasOneAnswerAndTheDefaults) {
    TKEdit* e = newEdit();
    EXPECT_EQ(e->kind(), kKindEdit);
    EXPECT_EQ(e->hasEvents(), 1);
    EXPECT_EQ(e->answers(), std::vector<std::string>{"your answer"});
    EXPECT_EQ(e->getCaption(), "your answer");
    EXPECT_EQ(e->font().name, "Tahoma");
    EXPECT_EQ(e->font().size, 8);
    // 8 points at 96 dots per inch are 8 x 96 / 72 = 10.67, rounded to 11 pixels.
    EXPECT_EQ(e->font().pixelHeight(), 11);
    EXPECT_EQ(e->key(), TKEdit::kKeyEnter);
    EXPECT_FALSE(e->password() || e->caseSensitive() || e->checkAsYouType());
}

TEST_F(EditBoxTest, StyleLoadsSkinMarginsAndFocusPicture) {
    TKEdit* e = newEdit();
    EXPECT_FALSE(isEmptyBitmap(e->skin()));
    EXPECT_FALSE(isEmptyBitmap(e->focusSkin()));
    EXPECT_EQ(e->skinMargins(), (SkinMargins{7, 4, 8, 5}));
    // The box may not get narrower than the skin, which is 40 wide.
    EXPECT_EQ(e->minWidth(), 40);
    // Row 1 lies within the top margin of 4, where no text is drawn, so the colour of the skin
    // shows unmixed.
    EXPECT_EQ(e->image().pixel(20, 1), kSkinColour);

    e->setStyle("Bare");
    EXPECT_FALSE(isEmptyBitmap(e->skin()));
    EXPECT_TRUE(isEmptyBitmap(e->focusSkin())) << "a style without focus picture empties it";

    // A missing file changes nothing.
    e->setStyle("Missing");
    // The skin of "Bare" is still there after the style that has no files.
    EXPECT_FALSE(isEmptyBitmap(e->skin()));

    // "transparent" is a style without files: it clears the colour and the skin and brings margins
    // and a smallest width of its own.
    e->setStyle("transparent");
    EXPECT_EQ(e->color(), clNone);
    EXPECT_EQ(e->skinMargins(), (SkinMargins{10, 6, 9, 6}));
    EXPECT_EQ(e->minWidth(), 46);
    EXPECT_TRUE(isEmptyBitmap(e->skin()));
    EXPECT_EQ(qAlpha(e->image().pixel(2, 2)), 0) << "only the answers are drawn";
}

// Pixels of the text colour in the picture, left of x or at and right of it.
int inkPixels(const QImage& picture, QRgb ink, int fromX, int toX) {
    int n = 0;
    // Counts columns from fromX up to but not including toX, both held within the picture. Only
    // exact matches count, so the blended edges of smoothed letters are left out.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = std::max(fromX, 0); x < std::min(toX, picture.width()); ++x)
            n += picture.pixel(x, y) == ink;
    return n;
}

TEST_F(EditBoxTest, PictureClipsTheAnswersAndLeavesOutATextTooTall) {
    TKEdit* e = newEdit("transparent");
    TKEditFont font = e->font();
    // TColor keeps red in its lowest byte while QRgb has it above green and blue, so this is the
    // same colour as 0xFFFF0000 below.
    font.color = TColor(0x0000FF); // red
    e->setFont(font);
    // The second answer, 200 wide letters, is much longer than the 200 pixels of the box and
    // forces the clipping.
    ASSERT_TRUE(e->setAnswers({"first answer", std::string(200, 'W')}));
    const QImage& p = e->image();
    const QRgb red = 0xFFFF0000u;
    EXPECT_GT(inkPixels(p, red, 0, p.width()), 20) << "the answers are drawn";
    // The strip checked is as wide as the right margin of the transparent style, 9 columns, so for
    // a picture 200 wide it is columns 191 to 199.
    EXPECT_EQ(inkPixels(p, red, p.width() - e->skinMargins().right, p.width()), 0)
        << "clipped at the right margin";
    EXPECT_EQ(inkPixels(p, red, 0, e->skinMargins().left), 0);

    // 40 points are about 53 pixels, more than the 30 of the box. Such a text is left out as a
    // whole and not drawn cut off.
    font.size = 40;
    e->setFont(font);
    EXPECT_EQ(inkPixels(e->image(), red, 0, p.width()), 0) << "a text taller than the box";
}

// Clearing every answer keeps one empty answer; an answer that would break
// the movie's label is refused.
TEST_F(EditBoxTest, AnswersKeepOneRowAndRefuseLabelMarks) {
    TKEdit* e = newEdit();
    // An empty list is accepted, but the box ends up with one empty row.
    ASSERT_TRUE(e->setAnswers({}));
    EXPECT_EQ(e->answers(), std::vector<std::string>{""});
    ASSERT_TRUE(e->setAnswers({"Paris", "paris"}));
    EXPECT_EQ(e->getCaption(), "Paris; paris");
    // The movie's label puts "$p$" between its fields and "$sc$" at its end, so an answer with
    // either of them would split the label in the wrong place.
    for (const char* bad : {"a$p$b", "x$sc$"}) {
        // One bad answer refuses the whole list: "ok" is not taken over either, as the check after
        // the loop shows.
        EXPECT_FALSE(e->setAnswers({"ok", bad})) << bad;
        EXPECT_FALSE(TKEdit::answerProblem(bad).empty());
    }
    EXPECT_EQ(e->answers(), (std::vector<std::string>{"Paris", "paris"}));

    // The property list and the caption import go through the same check.
    const TKPropertyDescriptor* text = findObjectKind(kKindEdit)->property("text");
    ASSERT_NE(text, nullptr);
    // The property holds all answers in one text, one to a line, with CR LF between them.
    EXPECT_EQ(std::get<std::string>(text->get(*e)), "Paris\r\nparis");
    // The refusal is passed on as false and the answers stay as they were, even though the first
    // line is good.
    EXPECT_FALSE(text->set(*e, std::string("one\r\ntwo$p$")));
    EXPECT_TRUE(text->set(*e, std::string("one\r\ntwo")));
    EXPECT_EQ(e->answers(), (std::vector<std::string>{"one", "two"}));
}

// ---- Record -----------------------------------------------------------------------------------

// "Привет" in code page 1251.
const std::string kCyrillicBytes = "\xCF\xF0\xE8\xE2\xE5\xF2";
// The same word in the form the program works with: twelve bytes in UTF-8 against six in the code
// page.
const std::string kCyrillicUtf8 = "Привет";

// An edit box record in the layout of `version` with values unlike the
// defaults; charset 204 (Russian) where the layout has one.
TKStream editRecord(int version) {
    TKStream s;
    test::writeBaseRecord(s, kKindEdit, version);
    // The old actions stand right after the base record, but the numbers of the old notes come at
    // the very end, after the colour.
    if (version <= 40) {
        test::writeOldAction(s, TKClickAction::kGoToUrl, "http://a.example/");
        test::writeOldAction(s, TKClickAction::kCloseMovie, "");
    }
    // Number of answers; exactly that many strings must follow.
    s.writeWord(2);
    // Raw strings go out byte for byte, in the code page of the record. Layouts up to 39 name no
    // charset, so they get a Western text instead of the Cyrillic one.
    s.writeRawString(version > 39 ? kCyrillicBytes : std::string("caf\xE9"));
    s.writeRawString("Two");
    s.writeString("Verdana");
    s.writeWord(12);
    s.writeInteger(0x00FF00);
    // Bold is on and italic off, so reading the two in the wrong order would show.
    s.writeByte(1);
    s.writeByte(0);
    // The charset decides how the answers are decoded, although it comes after them in the record.
    if (version > 39)
        s.writeByte(204);
    s.writeByte(1); // case sensitive
    s.writeByte(1); // password
    // Check as you type, then the key: 9 is the code of Tab.
    if (version > 49) {
        s.writeByte(1);
        s.writeWord(9);
    }
    // This style needs no picture files, so the record can be read whatever the edits folder
    // holds.
    s.writeString("transparent");
    s.writeString("clGray");
    if (version > 40) {
        for (int e = 1; e <= 3; ++e)
            test::writeEvent(s, version, uint8_t(e), "target " + std::to_string(e));
    } else {
        s.writeWord(4);
        s.writeWord(5);
    }
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST_F(EditBoxTest, RecordsOfEachVersionReadTheirFields) {
    // Pairs round each change in the layout: 39 and 40 for the charset, 40 and 41 for the events,
    // 49 and 50 for the key and the check while typing.
    for (int version : {39, 40, 41, 49, 50, 110}) {
        SCOPED_TRACE(version);
        TKStream s = editRecord(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // Every byte has to be used, otherwise a field of this version was missed.
        EXPECT_EQ(s.remaining(), 0);
        auto* e = dynamic_cast<TKEdit*>(r.object);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->font().name, "Verdana");
        EXPECT_EQ(e->font().size, 12);
        EXPECT_TRUE(e->font().bold);
        EXPECT_FALSE(e->font().italic);
        EXPECT_TRUE(e->caseSensitive());
        EXPECT_TRUE(e->password());
        EXPECT_EQ(e->style(), "transparent");
        if (version > 39) {
            EXPECT_EQ(e->font().charset, 204);
            // The six raw bytes have become UTF-8 by way of charset 204.
            EXPECT_EQ(e->answers(), (std::vector<std::string>{kCyrillicUtf8, "Two"}));
        } else {
            EXPECT_EQ(e->font().charset, 1) << "the default charset";
            EXPECT_EQ(e->answers(), (std::vector<std::string>{"café", "Two"}));
        }
        // Older records have neither field, so the defaults hold: no check while typing, and Enter
        // as the key.
        EXPECT_EQ(e->checkAsYouType(), version > 49);
        EXPECT_EQ(e->key(), version > 49 ? TKEdit::kKeyTab : TKEdit::kKeyEnter);
        if (version > 40) {
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(e->event(k).action.text, "target " + std::to_string(k));
            EXPECT_TRUE(e->eventChildRefs(kEventSuccess).empty());
        } else {
            // The old pass and error actions and notes become events 1 and 2.
            EXPECT_EQ(e->event(kEventSuccess).action.code, TKClickAction::kGoToUrl);
            EXPECT_EQ(e->event(kEventFailure).action.code, TKClickAction::kCloseMovie);
            EXPECT_EQ(e->eventChildRefs(kEventSuccess),
                      (std::vector<TKEventChildRef>{{kKindNote, 4}}));
            EXPECT_EQ(e->eventChildRefs(kEventFailure),
                      (std::vector<TKEventChildRef>{{kKindNote, 5}}));
        }
        e->deleteFromSlide();
    }
}

TEST_F(EditBoxTest, SavedRecordReadsBackTheSameAndKeepsTheCodePageBytes) {
    TKEdit* e = newEdit();
    e->setBounds({-40, -20, 60, 10});
    TKEditFont font;
    font.name = "Verdana";
    font.size = 10;
    font.color = TColor(0x112233);
    font.italic = true;
    // Russian, so the Cyrillic answer has to be saved in code page 1251.
    font.charset = 204;
    e->setFont(font);
    ASSERT_TRUE(e->setAnswers({kCyrillicUtf8, "b"}));
    e->setPassword(true);
    e->setCheckAsYouType(true);
    e->setKey(TKEdit::kKeyTab);
    TKClickAction go;
    go.code = TKClickAction::kGoToUrl;
    go.text = "https://c.example/";
    e->setEventAction(go, kEventFailure);

    TKStream s;
    ASSERT_TRUE(e->saveToStream(s, false));
    // The saved bytes are taken as one string to search for the word as it lies in the record.
    // Reading it back alone would not show a wrong encoding that is undone by the reader.
    const std::string bytes(s.bytes().begin(), s.bytes().end());
    EXPECT_NE(bytes.find(kCyrillicBytes), std::string::npos) << "the answer in code page 1251";
    s.setPosition(0);
    auto other = newSlide(4);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    auto* c = dynamic_cast<TKEdit*>(r.object);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->bounds(), e->bounds());
    EXPECT_EQ(c->answers(), e->answers());
    EXPECT_EQ(c->font(), e->font());
    EXPECT_TRUE(c->password());
    EXPECT_TRUE(c->checkAsYouType());
    EXPECT_EQ(c->key(), TKEdit::kKeyTab);
    // The record holds the style by name; together with the colour it leads to the same skin.
    EXPECT_EQ(c->style(), "Plain");
    EXPECT_EQ(c->color(), TColor(0x808080));
    EXPECT_EQ(c->event(kEventFailure).action, go);
    // Equal pictures need all of it to fit together: size, skin, font and answers.
    EXPECT_EQ(c->image(), e->image());
}

// An undo snapshot carries the events' children with it.
TEST_F(EditBoxTest, SnapshotBringsBackTheEventChildren) {
    TKEdit* e = newEdit();
    auto* child = TKBase::construct<TKBalloon>(*slide);
    child->setNumber(4);
    child->setName("Try again");
    e->addEventObject(child, kEventFailure);
    TKStream s;
    // The flag true takes the children of the events along; the reading below has to use the same
    // flag.
    ASSERT_TRUE(e->saveToStream(s, true));
    s.setPosition(0);
    auto other = newSlide(5);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, true);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    auto* copy = dynamic_cast<TKEdit*>(r.object);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->event(kEventFailure).children.size(), 1u);
    EXPECT_EQ(copy->event(kEventFailure).children[0]->name(), "Try again");
    // The child must belong to the box just read and not to the original.
    EXPECT_EQ(copy->event(kEventFailure).children[0]->eventOwner(), copy);
}

TEST_F(EditBoxTest, DamagedRecordIsReportedAndLeavesNoObject) {
    TKStream whole = editRecord(110);
    const int64_t size = whole.size();
    // Takes away one byte, 40 and 90, so that the record ends in different places.
    for (int64_t cut : {size - 1, size - 40, size - 90}) {
        TKStream s;
        s.setBytes(std::vector<uint8_t>(whole.bytes().begin(), whole.bytes().begin() + cut));
        // The version is not carried over with the bytes and has to be set for the shortened
        // stream as well.
        s.setVersion(11, 0);
        const int before = slide->layers().count();
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        EXPECT_EQ(r.status, TKObjectReadStatus::Failed) << cut;
        // A failure must come with a message and not just with a status.
        EXPECT_FALSE(r.error.empty()) << cut;
        // Nothing half-read may stay behind in the layers of the slide.
        EXPECT_EQ(slide->layers().count(), before) << cut;
    }
}

TEST_F(EditBoxTest, CloneCopiesFieldsStyleAndEvents) {
    TKEdit* e = newEdit();
    ASSERT_TRUE(e->setAnswers({"x", "y"}));
    e->setCaseSensitive(true);
    e->setKey(TKEdit::kKeyTab);
    TKClickAction go;
    go.code = TKClickAction::kGoToUrl;
    go.text = "https://b.example/";
    e->setEventAction(go, kEventRollOver);
    auto* c = dynamic_cast<TKEdit*>(e->clone(*slide));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->answers(), e->answers());
    EXPECT_TRUE(c->caseSensitive());
    EXPECT_EQ(c->key(), TKEdit::kKeyTab);
    EXPECT_EQ(c->style(), "Plain");
    // "Plain" is the style with a focus picture, so this shows that the clone has that picture too
    // and not just the name of the style.
    EXPECT_FALSE(isEmptyBitmap(c->focusSkin()));
    EXPECT_EQ(c->event(kEventRollOver).action, go);
    EXPECT_EQ(c->image(), e->image());
}

// ---- Movie ------------------------------------------------------------------------------------

TEST_F(EditBoxTest, MovieSpritesHoldTheFieldAndSkinOnTheSideTheBoxFollows) {
    // A transparent box has no skin to place, so its sprite must lack the "back" placement.
    struct Case {
        bool attached;
        bool transparent;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.attached) + std::to_string(c.transparent));
        TKEdit* e = newEdit(c.transparent ? "transparent" : "Plain");
        e->setStartFrame(1);
        e->setEndFrame(24);
        e->setAttached(c.attached);
        TKEditFont font = e->font();
        font.charset = 204;
        e->setFont(font);
        // The comma is meant: the label divides its fields by "$p$", so a comma within an answer
        // must come through unchanged.
        ASSERT_TRUE(e->setAnswers({kCyrillicUtf8, "b,c"}));
        e->setCaseSensitive(true);
        e->setPassword(true);
        const test::ParsedMovie m = test::writeObjectMovie(*e, dir / "edit.swf");
        ASSERT_TRUE(m.accepted) << m.output;
        const std::vector<const test::ParsedSprite*> boxes = m.spritesOfClass("scedit");
        ASSERT_EQ(boxes.size(), 2u) << m.output;
        const test::ParsedSprite& s1 = *boxes[0];
        const test::ParsedSprite& s2 = *boxes[1];
        // As the box is attached or free, the field and the skin lie in the second or the first of
        // its two sprites.
        const test::ParsedSprite& holder = c.attached ? s2 : s1;
        const test::ParsedSprite& other = c.attached ? s1 : s2;
        EXPECT_TRUE(holder.places("edit"));
        EXPECT_EQ(holder.places("back"), !c.transparent);
        // The twin sprite holds neither, otherwise the field would be there twice.
        EXPECT_FALSE(other.places("edit") || other.places("back"));
        // case, check, key, count, answers, six transform fields, own id,
        // twin id, an empty field.
        EXPECT_EQ(s1.label, "1$p$0$p$13$p$2$p$" + kCyrillicUtf8 +
                                "$p$b,c$p$0$p$0$p$0$p$0$p$1000000$p$1000000$p$" +
                                std::to_string(s1.id) + "$p$" + std::to_string(s2.id) + "$p$$sc$");
        EXPECT_EQ(m.spritesOfClass("scevent").size(), 6u) << "all three events";
        EXPECT_EQ(s1.frames, 2);
        const QString out = QString::fromStdString(m.output);
        // The parser's output is plain text, so the tag is found by picking out the lines that
        // name it.
        const QStringList lines = out.split('\n').filter("DefineEditText");
        // One text field for the whole movie, although the box is written as two sprites.
        ASSERT_EQ(lines.size(), 1) << m.output;
        EXPECT_EQ(test::parsedField(lines[0], "Password"), "1") << m.output;
        EXPECT_TRUE(out.contains("DefineFont2")) << m.output;
        // Removes the box before the next case builds its own with the same number.
        e->deleteFromSlide();
    }
}

} // namespace
} // namespace sc
