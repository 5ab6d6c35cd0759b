// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/text_frame.h"

#include "../objects/objects_test_support.h"
#include "../recording/clip_fixtures.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "model/project.h"
#include "objects/object_kinds.h"
#include "objects/text_object.h"
#include "objects/ui/background_box_page.h"
#include "objects/ui/balloon_frame.h"
#include "objects/ui/speech_page.h"
#include "qt_test_app.h"
#include "recording/speech_engine.h"
#include "test_context.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Records every report of the page.
struct Reports {
    // Holds copies in the order of the reports, so the last entry is the current state and the
    // size tells how many changes were reported.
    std::vector<TKTextBox> boxes;
    // The callback points back at this object, which must therefore outlive the page that holds
    // it.
    TBG2Frame::ChangeCallback callback() {
        return [this](const TKTextBox& box) { boxes.push_back(box); };
    }
};

// What a drag does: the gauge tells its handlers, then takes the position.
void drag(TGaugePick* gauge, int position) {
    // While the handlers run, position() still gives the old value. A handler that read it in
    // place of the argument would report the state before the drag.
    emit gauge->positionChange(position);
    gauge->setPosition(position);
}

struct BoxPageTest : ::testing::Test {
    std::unique_ptr<TPopupWindow> host;
    Reports reports;
    void SetUp() override {
        test::ensureWidgetsApplication();
        host = std::make_unique<TPopupWindow>(nullptr);
    }
    void TearDown() override {
        // The page is released before the popup it sits in, and before the reports its callback
        // writes to.
        TBG2Frame::freeInstance();
        host.reset();
    }
    TBG2Frame* open(const TKTextBox& box, const QString& caption = "Apply to all texts") {
        return TBG2Frame::showInPopup(*host, box, reports.callback(), caption);
    }
};

TEST_F(BoxPageTest, OpacityShowsRoundedPercentAndStaysUntilItsGaugeMoves) {
    struct Case {
        int stored, shown;
    };
    // The shown figure is the stored one times 100 / 255, rounded: 190 gives 74.5 and shows as 75,
    // and 128 gives 50.2 and shows as 50.
    for (const Case& c : {Case{255, 100}, Case{190, 75}, Case{0, 0}, Case{128, 50}}) {
        TKTextBox box;
        box.opacity = c.stored;
        TBG2Frame* page = open(box);
        EXPECT_EQ(page->gbOpacity->position(), c.shown) << c.stored;
        EXPECT_TRUE(reports.boxes.empty()) << "loading reports nothing";
        // Another control changes: the untouched opacity is reported as stored.
        page->ckShadow->setChecked(!box.shadow);
        page->onShadowClick();
        ASSERT_FALSE(reports.boxes.empty());
        // Converting the shown figure back would lose the stored one: 190 shows as 75, and 75
        // percent converts to 191.
        EXPECT_EQ(reports.boxes.back().opacity, c.stored);
        EXPECT_EQ(reports.boxes.back().shadow, !box.shadow);
        // Emptied so that the next case can again check that loading reports nothing.
        reports.boxes.clear();
    }
    // Moving the gauge to 50 % reports 127.
    TBG2Frame* page = open(TKTextBox{});
    drag(page->gbOpacity, 50);
    ASSERT_EQ(reports.boxes.size(), 1u);
    // Percent to opacity cuts off the fraction: 50 percent of 255 is 127.5 and gives 127, and 75
    // percent is 191.25 and gives 191.
    EXPECT_EQ(reports.boxes.back().opacity, 127);
    EXPECT_EQ(TBG2Frame::percentToOpacity(75), 191);
}

TEST_F(BoxPageTest, ReportsAllEightValuesOfEveryChange) {
    // The colours and the two sizes all differ from one another, so values that the page mixed up
    // would not compare equal.
    const TKTextBox box{0xFF102030, 3, 5, false, 0xFF405060, 0xFF708090, 255, false};
    TBG2Frame* page = open(box);
    EXPECT_EQ(page->values(), box);
    drag(page->gbLineSize, 7);
    ASSERT_EQ(reports.boxes.size(), 1u);
    // Carried on from step to step: the second report must hold the new padding and also the
    // border size of 7 from the first drag.
    TKTextBox wanted = box;
    wanted.borderSize = 7;
    EXPECT_EQ(reports.boxes.back(), wanted);
    drag(page->gbPadding, 9);
    wanted.padding = 9;
    EXPECT_EQ(reports.boxes.back(), wanted);
}

TEST_F(BoxPageTest, PreviewShowsCheckerFillBorderAndPaddingMark) {
    TKTextBox box{0xFFFF0000, 2, 4, false, 0xFF0000FF, 0xFF0000FF, 0, false};
    TBG2Frame* page = open(box);
    // A reference into the page, so the pixels of the first state are all read before the opacity
    // is changed.
    const QImage& empty = page->previewPicture();
    ASSERT_FALSE(empty.isNull());
    // The preview is smaller than its preset button by 10 pixels across and 8 down.
    EXPECT_EQ(empty.width(), page->pfPreset->width() - 10);
    EXPECT_EQ(empty.height(), page->pfPreset->height() - 8);
    // Opacity 0: the checkerboard shows through; squares 8 wide.
    EXPECT_EQ(empty.pixel(1, 1), 0xFFFF0000u) << "border";
    // This point and the next are 8 pixels apart in the same row, so they fall in neighbouring
    // squares, one grey and one white.
    EXPECT_EQ(empty.pixel(10, 10), 0xFFB0B0B0u);
    EXPECT_EQ(empty.pixel(18, 10), 0xFFFFFFFFu);
    // The dashed padding frame two borders and four pixels in.
    EXPECT_EQ(empty.pixel(6, 6), 0xFF000000u);

    drag(page->gbOpacity, 100);
    // Lies inside the border and the padding mark, where a full opacity leaves nothing of the
    // squares to see.
    EXPECT_EQ(page->previewPicture().pixel(20, 20), 0xFF0000FFu);
    // The shadow box only reports.
    const QImage before = page->previewPicture();
    page->ckShadow->setChecked(true);
    page->onShadowClick();
    EXPECT_EQ(page->previewPicture(), before);
}

TEST_F(BoxPageTest, PresetPairsFillAndSwitchTheGradientOnlyWhenTheyDiffer) {
    // Starts with the gradient on, so the first preset has to switch it off and not merely leave
    // it alone.
    TBG2Frame* page = open(TKTextBox{0xFFFFFFFF, 2, 2, false, 0xFF000000, 0xFF000000, 255, true});
    page->applyPreset(0xFF336699, 0xFF336699);
    EXPECT_FALSE(page->btGradient->down());
    EXPECT_EQ(reports.boxes.back().fillColor1, 0xFF336699u);
    EXPECT_EQ(reports.boxes.back().fillColor2, 0xFF336699u);
    // The pair differs, so the gradient comes back on without any click on its button.
    page->applyPreset(0xFF112233, 0xFF445566);
    EXPECT_TRUE(page->btGradient->down());
    EXPECT_TRUE(reports.boxes.back().gradient);
}

TEST_F(BoxPageTest, WithoutACaptionThePageHasNoApplyToAllBox) {
    TBG2Frame* page = open(TKTextBox{}, QString());
    EXPECT_FALSE(page->ckApplyAll->isVisible());
    EXPECT_FALSE(page->applyToAll());
    // With no box to show, the page ends just above the dividing line and leaves no empty strip
    // below.
    EXPECT_EQ(page->height(), page->shapeLine->y() - 1);
    // Opening again with a caption must bring the box back after a page that had none.
    TBG2Frame* withBox = open(TKTextBox{});
    EXPECT_EQ(withBox->ckApplyAll->caption(), "Apply to all texts");
}

// ---- The text frame ---------------------------------------------------------------------------

struct TextFrameTest : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKSlide* first = nullptr;
    TKSlide* second = nullptr;
    TProgramSettings savedSettings;
    std::unique_ptr<QWidget> panel;

    // The program settings are copied first, since applying a box stores it there as the last used
    // one and new texts start from it.
    void SetUp() override {
        test::ensureWidgetsApplication();
        registerObjectKinds();
        savedSettings = programSettings();
        panel = std::make_unique<QWidget>();
        fs::create_directories(dir / "work");
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string() + "/");
        project->setFolder(dir.path().string() + "/");
        project->setFileName("movie.psc");
        first = project->addScene();
        second = project->addScene();
    }
    // The panel goes first and takes the frames made in it along, then the shared box page. The
    // settings come last, so whatever the tests stored is undone.
    void TearDown() override {
        panel.reset();
        TBG2Frame::freeInstance();
        programSettings() = savedSettings;
    }
    // Gives the text no words of its own, so the tests work with the content and box that a new
    // text starts with.
    TKText* addText(TKSlide& slide) {
        auto* t = TKBase::construct<TKText>(slide);
        t->assignNextNumber();
        t->assignDefaultName();
        return t;
    }
};

TEST_F(TextFrameTest, BoxPageChangesTheTextAndTheLastUsedBox) {
    TKText* t = addText(*first);
    TTextFrame* frame = TTextFrame::createFor(panel.get(), *t);
    EXPECT_EQ(frame->objectName(), "TextFrame");
    EXPECT_EQ(frame->edName->text().toStdString(), t->name());
    const TKTextBox box{0xFF000000, 1, 12, false, 0xFF00FF00, 0xFF00FF00, 200, false};
    frame->applyBox(box);
    EXPECT_EQ(t->box(), box);
    // Border and padding count on both sides: 2 * (1 + 12) + 4 makes 30.
    EXPECT_EQ(t->minWidth(), 2 * (1 + 12) + 4);
    // The fill colour is itself fully opaque, so an alpha of 200 at this point comes from the
    // opacity of the box.
    EXPECT_EQ(qAlpha(t->image().pixel(60, 60)), 200);
    EXPECT_EQ(lastUsedTextBox(programSettings()), box);
    // The next text starts with it.
    EXPECT_EQ(addText(*second)->box(), box);
}

TEST_F(TextFrameTest, ApplyToAllCopiesBoxColoursAndOutline) {
    // The two texts are on different slides, which shows that applying to all reaches beyond the
    // slide of the source.
    TKText* source = addText(*first);
    TKText* other = addText(*second);
    source->assignBox({0xFF000000, 1, 2, false, 0xFF00FF00, 0xFF00FF00, 100, false});
    source->setOutlineColor(0xFF0000FF);
    source->setText(setRTFTextColor(clRed, source->text()));
    // The three calls are static and need no frame; each copies one property, so all three are
    // needed for the checks below.
    ASSERT_TRUE(TTextFrame::applyBoxToAll(*source));
    ASSERT_TRUE(TTextFrame::applyOutlineToAll(*source));
    ASSERT_TRUE(TTextFrame::applyTextColorToAll(*source));
    EXPECT_EQ(other->box(), source->box());
    EXPECT_EQ(other->outlineColor(), 0xFF0000FFu);
    EXPECT_EQ(getRTFTextColor(other->text()), clRed);
    // A slide changed from elsewhere has to be marked as well, or its thumbnail would go on
    // showing the old look.
    EXPECT_TRUE(second->thumbnailDirty());
}

TEST_F(TextFrameTest, NameAndColoursReachTheText) {
    TKText* t = addText(*first);
    TTextFrame* frame = TTextFrame::createFor(panel.get(), *t);
    // Changing the edit text is enough for the name to arrive; the colour buttons below also need
    // their handlers called.
    frame->edName->setText("Caption");
    EXPECT_EQ(t->name(), "Caption");
    frame->btFontColor->setSelectedColor(clBlue);
    frame->onBtFontColorSelected();
    EXPECT_EQ(getRTFTextColor(t->text()), clBlue);
    frame->btOutlineColor->setSelectedColor(clRed);
    frame->onBtOutlineColorSelected();
    // The button's colour has red in its lowest byte, while the outline has alpha on top and then
    // red, so clRed (0x0000FF) becomes 0xFFFF0000.
    EXPECT_EQ(t->outlineColor(), 0xFFFF0000u);
    // Choosing no colour is a value of its own here and removes the outline; it is not turned into
    // a visible colour.
    frame->btOutlineColor->setSelectedColor(clNone);
    frame->onBtOutlineColorSelected();
    EXPECT_EQ(t->outlineColor(), kNoOutline);
}

TEST_F(TextFrameTest, SpeechPageSpeaksTheTextIntoACanonicalClip) {
    test::ToneSynth synth;
    TProgramSettings speech;
    // The environment set through the balloon frame serves the speech page of a text too. It
    // points at two local objects, so it has to be cleared before this test returns.
    TBalloonFrame::setSpeechEnvironment(TTSEnvironment{&synth, &speech, {}});
    TKText* t = addText(*first);
    t->setText(buildRTFFromText("Say this", "Verdana", 12, 0, kRtfAlignCenter, clWhite));
    // Declared after the synthesizer and the settings, so it is destroyed before them.
    TTTSFrame page;
    page.load(*t);
    EXPECT_EQ(page.ckApplyToAll->caption(), "Apply to all texts");
    page.ckTextToSpeech->setChecked(true);
    page.onCkTextToSpeechClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.converting(); }, 10000));
    // Cleared only when the speaking has ended. Switching speech off further down works without a
    // synthesizer, as it just removes the clip.
    TBalloonFrame::setSpeechEnvironment(TTSEnvironment{});
    ASSERT_TRUE(t->hasSpeech());
    // Searches for the words and does not compare the whole string, so anything added around them
    // does no harm.
    EXPECT_NE(synth.lastText.find("Say this"), std::string::npos);
    EXPECT_EQ(t->getSpeechFileName().filename(), "1t1.mp3");
    test::expectCanonicalClip(t->getSpeechFileName());
    page.ckTextToSpeech->setChecked(false);
    page.onCkTextToSpeechClick();
    EXPECT_FALSE(t->hasSpeech());
}

} // namespace
} // namespace sc
