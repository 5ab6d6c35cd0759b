// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/balloon_frame.h"
#include "test_context.h"

#include "../objects/objects_test_support.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/list_box.h"
#include "common/ui/progress_window.h"
#include "common/ui/tool_buttons.h"
#include "gui_ticks.h"
#include "message_box_answers.h"
#include "model/project.h"
#include "objects/balloon.h"
#include "objects/object_kinds.h"
#include "objects/ui/click_continue_frame.h"
#include "objects/ui/speech_page.h"
#include "objects/ui/style_list_page.h"
#include "qt_test_app.h"
#include "recording/speech_engine.h"

#include "common/ui/knob.h"
#include "status_assert.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Qt ends the program when a widget is created without a QApplication, so SetUp calls this before
// it makes the panel.
void ensureApplication() {
    test::ensureWidgetsApplication();
}

// An object with events, to hold balloons inside an event.
class EventOwner : public TKBase {
public:
    // Poses as a button and has events switched on; addEventBalloon then puts a balloon into its
    // event 1.
    explicit EventOwner(TKObjectScene& scene) : TKBase(scene) {
        setKind(kKindButton);
        setHasEvents(1);
    }
};

// Balloon texts are stored as RTF. They start out black, so a later change to red or lime can be
// told apart.
std::string plainRtf(const std::string& text) {
    return buildRTFFromText(text, "Verdana", 12, 0, kRtfAlignCenter, clBlack);
}

// Speaks a tone slowly, in steps of 20 ms it stamps, and remembers the
// thread it spoke on.
class SlowToneSynth final : public SpeechSynth {
public:
    explicit SlowToneSynth(test::GuiTicks& ticks) : m_ticks(ticks) {}
    // Written by the speaking thread. The test reads it once the page reports that the conversion
    // is over.
    QThread* thread = nullptr;

    std::string backendName() const override { return m_tone.backendName(); }
    bool isAvailable() const override { return true; }
    std::vector<SpeechVoice> voices() override { return m_tone.voices(); }
    int sampleRate() const override { return m_tone.sampleRate(); }
    // Ten sleeps of 20 ms make the speaking last at least 200 ms, with a mark after each. The
    // ticks object compares these marks with the GUI timer, which shows whether the GUI thread
    // kept answering meanwhile. The sound itself comes from the tone synthesizer, so the balloon
    // gets real speech.
    SpeechStatus synthesize(const SpeechRequest& request, SpeechSynthesis& out) override {
        thread = QThread::currentThread();
        m_ticks.markStart();
        for (int i = 0; i < 10; ++i) {
            QThread::msleep(20);
            m_ticks.markStep();
        }
        m_ticks.markEnd();
        return m_tone.synthesize(request, out);
    }

private:
    // A reference, so the ticks have to be declared before the synthesizer and outlive it.
    test::GuiTicks& m_ticks;
    test::ToneSynth m_tone;
};

// Opens the popup, lets the page be edited, and closes it as a loss of
// focus does.
template <class Edit> void throughPopup(TPopupForm* popup, Edit edit) {
    // The edit runs while the popup is open, as its page exists just for that time. Closing comes
    // last because the apply-to-all steps and the glyph updates happen there.
    popup->press();
    edit();
    popup->popupDeactivated();
}

// A project of two scenes in its own folders, with a balloon folder of two
// styles and a synthesizer that speaks a tone.
struct BalloonFrameTest : ::testing::Test {
    // Declared first and so destroyed last, after the project and the folder guard that use paths
    // inside it.
    test::TempDir dir;
    fs::path balloons;
    std::unique_ptr<test::BalloonsFolderGuard> guard;
    std::unique_ptr<TKProject> project;
    TKSlide* first = nullptr;
    TKSlide* second = nullptr;
    TProgramSettings savedSettings;
    // Separate settings for speech, so speaking in a test does not read or change the program's
    // own.
    TProgramSettings speechSettings;
    test::ToneSynth synth;
    // Parent of the frames made by createFor; deleting it deletes them.
    std::unique_ptr<QWidget> panelHolder;

    void SetUp() override {
        ensureApplication();
        // A static in a function is set up once, so the object kinds are registered by the first
        // test of the process and not again.
        static const bool kinds = [] {
            registerObjectKinds();
            return true;
        }();
        (void)kinds;
        panelHolder = std::make_unique<QWidget>();
        savedSettings = programSettings();
        balloons = dir / "Balloons";
        // Writes eight pictures, one for each style, shape and colour, for example
        // Balloons/Classic/ellipse/Yellow/Classic315.png. They all look the same; the tests use
        // the names of the folders, not the pixels.
        for (const char* style : {"Classic", "Glossy"})
            for (const char* shape : {"ellipse", "rectangle"})
                for (const char* colour : {"Yellow", "White"})
                    test::savePng(test::handSkin(150, 120, 0xFFFFFF00, 30, 30, 30, 30),
                                  balloons / style / shape / colour /
                                      (std::string(style) + "315.png"));
        guard = std::make_unique<test::BalloonsFolderGuard>(balloons);
        project = openProject(dir / "work");
        first = project->addScene();
        second = project->addScene();
        // The environment holds pointers to members of this fixture. TearDown puts an empty one in
        // its place before they are destroyed.
        TBalloonFrame::setSpeechEnvironment(TTSEnvironment{&synth, &speechSettings, {}});
    }
    void TearDown() override {
        // The frames go first, then the shared popup pages. The program settings are put back
        // last, since closing a popup can write to them.
        panelHolder.reset();
        TLFrame::freeInstance();
        TClickContinueFrame::freeInstance();
        TBalloonFrame::setSpeechEnvironment(TTSEnvironment{});
        programSettings() = savedSettings;
    }

    // Each project gets the same folder and file name but its own work folder, so a second one can
    // load what the first one saved.
    std::unique_ptr<TKProject> openProject(const fs::path& work) {
        fs::create_directories(work);
        auto p = std::make_unique<TKProject>(test::testContext());
        p->setWorkFolder(work.string() + "/");
        p->setFolder(dir.path().string() + "/");
        p->setFileName("movie.psc");
        return p;
    }

    // Uses a shape, style and colour for which SetUp wrote a picture, and bounds of that picture's
    // size, 150 x 120.
    TKBalloon* addBalloon(TKSlide& slide, const std::string& text) {
        auto* b = TKBase::construct<TKBalloon>(slide);
        b->assignNextNumber();
        b->assignDefaultName();
        b->setStartWithDefaultDuration(1);
        b->setShape("ellipse");
        b->setStyle("Classic");
        b->setColor(clWhite);
        b->setText(plainRtf(text));
        b->setBounds({0.0f, 0.0f, 150.0f, 120.0f});
        return b;
    }

    // The balloon is first made as an ordinary object of the slide and then handed to event 1 of a
    // new owner.
    TKBalloon* addEventBalloon(TKSlide& slide, const std::string& text) {
        auto* owner = TKBase::construct<EventOwner>(slide);
        owner->assignNextNumber();
        TKBalloon* b = addBalloon(slide, text);
        owner->addEventObject(b, 1);
        return b;
    }

    // Clears the marks left by building the scenes, so a mark found later comes from the step
    // under test.
    void settle() {
        for (int i = 0; i < project->slides().count(); ++i)
            project->slides().getItem(i)->setThumbnailDirty(false);
        project->setModified(false);
    }
};

TEST_F(BalloonFrameTest, ShowsTheBalloonAndOpeningPopupsChangesNothing) {
    TKBalloon* b = addBalloon(*first, "Hello there");
    b->setName("Greeting");
    b->setTailAngle(135);
    b->setText(setRTFTextColor(clRed, b->text()));
    // Comes after the last direct change to the balloon, so the check for an unmodified project
    // further down sees just what the popups do.
    settle();
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *b);
    ASSERT_EQ(frame->parentWidget(), panelHolder.get());
    EXPECT_EQ(frame->edName->text(), QStringLiteral("Greeting"));
    EXPECT_EQ(frame->pfStyle->caption(), QStringLiteral("Classic"));
    EXPECT_EQ(frame->knob->position(), 135);
    EXPECT_EQ(frame->btFontColor->selectedColor(), clRed);
    EXPECT_EQ(frame->pfCTC->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphContinueOff));
    EXPECT_EQ(frame->pfTTS->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphNoSpeech));
    EXPECT_TRUE(frame->pCTC->isVisibleTo(frame));
    EXPECT_FALSE(frame->pfPosition->buttonEnabled());

    // The pages exist while their popup is open and are gone once it closes. An ASSERT inside a
    // lambda leaves the lambda alone, so the popup is still closed after a failure.
    throughPopup(frame->pfStyle, [] { ASSERT_NE(TLFrame::instance(), nullptr); });
    throughPopup(frame->pfCTC, [] { ASSERT_NE(TClickContinueFrame::instance(), nullptr); });
    throughPopup(frame->pfTTS, [] {});
    EXPECT_EQ(TLFrame::instance(), nullptr);
    EXPECT_EQ(TClickContinueFrame::instance(), nullptr);
    EXPECT_FALSE(project->modified());
    EXPECT_EQ(b->style(), "Classic");

    // A second frame in the panel takes the place of the first.
    TBalloonFrame* again = TBalloonFrame::createFor(panelHolder.get(), *b);
    // The count of 1 means the old frame is deleted at once, not later from the event loop. The
    // pointer named frame is no longer valid here.
    EXPECT_EQ(panelHolder->findChildren<TBalloonFrame*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(again->balloon(), b);
}

TEST_F(BalloonFrameTest, ABalloonOfAnEventHasNoContinueButton) {
    TKBalloon* b = addEventBalloon(*first, "Inside");
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *b);
    EXPECT_FALSE(frame->pCTC->isVisibleTo(frame));
    // The angle panel moves into the space of the hidden continue panel.
    EXPECT_EQ(frame->pAngle->x(), frame->pCTC->x());
}

TEST_F(BalloonFrameTest, EditsThroughTheFrameAreInTheSavedScene) {
    TKBalloon* b = addBalloon(*first, "Please read this");
    settle();
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *b);

    frame->edName->setText(QStringLiteral("Welcome"));
    EXPECT_TRUE(project->modified());
    throughPopup(frame->pfStyle, [] {
        TLFrame* page = TLFrame::instance();
        // The page lists style names in lower case, so the balloon and the saved file hold
        // "glossy" while the frame's caption reads "Glossy".
        page->clickStyle(int(page->styleNames().indexOf("glossy")));
        page->clickColour(1);
    });
    EXPECT_EQ(frame->pfStyle->caption(), QStringLiteral("Glossy"));
    frame->knob->setPosition(90);
    throughPopup(frame->pfCTC, [] {
        TClickContinueFrame* page = TClickContinueFrame::instance();
        // Ticking the box does not stand for a click by itself; the handler is called after it, as
        // a click would do.
        page->ckCTC->setChecked(true);
        page->onCkCTCClicked();
    });
    EXPECT_EQ(frame->pfCTC->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphContinueOn));
    throughPopup(frame->pfTTS, [&] {
        QWidget* page = frame->pfTTS->popup()->findChild<TTTSFrame*>();
        ASSERT_NE(page, nullptr);
        auto* speech = static_cast<TTTSFrame*>(page);
        EXPECT_TRUE(speech->ckTextToSpeech->isEnabled());
        speech->ckTextToSpeech->setChecked(true);
        speech->onCkTextToSpeechClick();
        // The text is spoken in the background. The popup ignores a loss of focus while that runs,
        // so the conversion has to finish before throughPopup closes it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !speech->converting(); }, 10000));
    });
    EXPECT_GE(synth.calls, 1);
    EXPECT_EQ(frame->pfTTS->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphSpeech));
    frame->btFontColor->setSelectedColor(clLime);
    frame->onBtFontColorColorSelected();

    ASSERT_TRUE(test::isOk(project->saveToFile()));
    // Loading into a second project with a fresh work folder shows that the edits are in the file
    // and not just in memory.
    auto reopened = openProject(dir / "work2");
    ASSERT_TRUE(test::isOk(reopened->loadFromFile()));
    ASSERT_EQ(reopened->slides().count(), 2);
    TKSlide* scene = reopened->slides().getItem(0);
    TKBalloon* loaded = nullptr;
    // Keeps the last balloon found; the scene has one.
    for (int i = 0; i < scene->layers().count(); ++i)
        if (auto* found = dynamic_cast<TKBalloon*>(scene->layers().getItem(i)))
            loaded = found;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "Welcome");
    EXPECT_EQ(loaded->style(), "glossy");
    // A TColor has red in its lowest byte, so 0x00FFFF is full red and green: yellow.
    EXPECT_EQ(loaded->color(), TColor(0x00FFFFu));
    EXPECT_EQ(loaded->tailAngle(), 90);
    EXPECT_TRUE(loaded->continueSettings().clickToContinue);
    EXPECT_EQ(getRTFTextColor(loaded->text()), clLime);
    // Position 0 means the text begins with these words; anything after them, such as a paragraph
    // end, is accepted.
    EXPECT_EQ(getRTFPlainText(loaded->text()).find("Please read this"), 0u);
    EXPECT_TRUE(loaded->hasSpeech());
}

TEST_F(BalloonFrameTest, TheKnobTurnsTheTailAndTheTextButtonStartsEditing) {
    TKBalloon* b = addBalloon(*first, "Turn");
    settle();
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *b);
    // Setting the knob's position is enough to turn the tail; no handler has to be called.
    frame->knob->setPosition(200);
    EXPECT_EQ(b->tailAngle(), 200);
    EXPECT_TRUE(project->modified());
    frame->onBtTextEditClick();
    EXPECT_TRUE(b->editing());
}

TEST_F(BalloonFrameTest, ClosingTheStylePopupRemembersTheStyleOnlyWhenAsked) {
    TKBalloon* b = addBalloon(*first, "Remember");
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *b);
    TProgramSettings& settings = programSettings();
    for (const bool remember : {false, true}) {
        settings.setRememberLastStyle(remember);
        // The stored name has a capital C while the page gives "custom". The two spellings show
        // whether closing the popup wrote the style, although both mean the same one.
        settings.setBalloonStyle("Custom");
        settings.setBalloonShape("ellipse");
        settings.setBalloonCustomBorderWidth(4);
        throughPopup(frame->pfStyle, [&] {
            TLFrame* page = TLFrame::instance();
            page->clickStyle(int(page->styleNames().indexOf("custom")));
            page->btRectangle->setDown(true);
            page->onBtRectangleClick();
            int width = 3;
            page->onCustomBorderWidthChange(width);
        });
        EXPECT_EQ(settings.balloonStyle(), remember ? "custom" : "Custom");
        EXPECT_EQ(settings.balloonShape(), remember ? "rectangle" : "ellipse");
        // The Custom settings are stored either way.
        EXPECT_EQ(settings.balloonCustomBorderWidth(), 3);
        // Puts the balloon back, so the second round also starts from a change of style and shape.
        b->setStyle("Classic");
        b->setShape("ellipse");
    }
}

TEST_F(BalloonFrameTest, StyleStepCopiesTheStyleToEveryOtherBalloon) {
    TKBalloon* source = addBalloon(*first, "Source");
    // Has the same style, shape, colour and border width as the source. Only its text differs,
    // which the style step must not touch.
    TKBalloon* sameStyle = addBalloon(*second, "Different words only");
    TKBalloon* inEvent = addEventBalloon(*second, "Inside an event");
    inEvent->setStyle("Glossy");
    inEvent->setColor(TColor(0x00FFFF));
    settle();
    // The first two balloons get equal widths, which leaves the one inside the event as the single
    // balloon that has to change.
    source->setCustomBorderWidth(2);
    sameStyle->setCustomBorderWidth(2);
    inEvent->setCustomBorderWidth(5);
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *source);
    // Ticking the box alone changes no balloon; the copying happens when the popup closes.
    throughPopup(frame->pfStyle, [] {
        TLFrame* page = TLFrame::instance();
        page->ckApplyAll->setChecked(true);
    });
    EXPECT_TRUE(project->modified());
    EXPECT_EQ(inEvent->style(), "Classic");
    EXPECT_EQ(inEvent->color(), clWhite);
    EXPECT_EQ(inEvent->customBorderWidth(), 2);
    EXPECT_EQ(getRTFPlainText(sameStyle->text()).find("Different words only"), 0u);
    // Only the scene with a changed balloon needs a new thumbnail.
    EXPECT_FALSE(first->thumbnailDirty());
    EXPECT_TRUE(second->thumbnailDirty());

    // A second pass finds nothing to change.
    settle();
    // Returns true although no balloon changes. The result tells that the step could run, and the
    // thumbnail mark tells whether it changed something.
    ASSERT_TRUE(TBalloonFrame::applyStyleToAll(*source));
    EXPECT_FALSE(second->thumbnailDirty());
}

TEST_F(BalloonFrameTest, ContinueAndTextColourStepsSkipBalloonsOfEvents) {
    TKBalloon* source = addBalloon(*first, "Source");
    TKBalloon* other = addBalloon(*second, "Other");
    // Unlike the style and speech steps, the continue and text colour steps leave this balloon as
    // it is.
    TKBalloon* inEvent = addEventBalloon(*second, "Inside");
    settle();
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *source);
    throughPopup(frame->pfCTC, [] {
        TClickContinueFrame* page = TClickContinueFrame::instance();
        page->ckCTC->setChecked(true);
        page->onCkCTCClicked();
        // The index of the list entry is the stored button mode, so the other balloon ends up with
        // 2.
        page->cbMode->setCurrentIndex(2);
        page->ckApplyToAll->setChecked(true);
    });
    EXPECT_TRUE(other->continueSettings().clickToContinue);
    EXPECT_EQ(other->continueSettings().buttonMode, 2);
    EXPECT_EQ(other->continueSettings().buttonCaption, source->continueSettings().buttonCaption);
    EXPECT_FALSE(inEvent->continueSettings().clickToContinue);
    EXPECT_TRUE(second->thumbnailDirty());

    // With this box ticked, choosing a colour also goes to the other balloons at once, without a
    // popup that has to close first.
    frame->btFontColor->setAllObjChecked(true);
    frame->btFontColor->setSelectedColor(clRed);
    frame->onBtFontColorColorSelected();
    EXPECT_EQ(getRTFTextColor(source->text()), clRed);
    EXPECT_EQ(getRTFTextColor(other->text()), clRed);
    EXPECT_NE(getRTFTextColor(inEvent->text()), clRed);
}

TEST_F(BalloonFrameTest, SpeechStepSpeaksEveryBalloonsOwnText) {
    TKBalloon* source = addBalloon(*first, "Source words");
    TKBalloon* other = addBalloon(*second, "Other words");
    TKBalloon* inEvent = addEventBalloon(*second, "Event words");
    // The source speaks first, so there is speech for the step to pass on.
    ASSERT_TRUE(source->generateSpeech(TBalloonFrame::speechEnvironment()));
    settle();
    ASSERT_TRUE(TBalloonFrame::applySpeechToAll(*source));
    EXPECT_TRUE(other->hasSpeech());
    EXPECT_TRUE(inEvent->hasSpeech());
    // The last text spoken is the event balloon's own. Had the step copied the source's sound or
    // text, these words would be missing.
    EXPECT_NE(synth.lastText.find("Event words"), std::string::npos);
    EXPECT_TRUE(project->modified());
}

// Switching speech off with the apply-to-all box ticked asks before the
// other balloons lose their speech: No keeps it, Yes removes it.
TEST_F(BalloonFrameTest, RemovingEveryBalloonsSpeechAsksFirst) {
    for (const int answer : {kIdNo, kIdYes}) {
        SCOPED_TRACE(answer == kIdYes ? "Yes" : "No");
        // Each round adds three new balloons to the same two scenes, and those of the first round
        // stay there.
        TKBalloon* source = addBalloon(*first, "Source words");
        TKBalloon* other = addBalloon(*second, "Other words");
        TKBalloon* inEvent = addEventBalloon(*second, "Event words");
        for (TKBalloon* b : {source, other, inEvent})
            ASSERT_TRUE(b->generateSpeech(TBalloonFrame::speechEnvironment()));
        TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *source);
        QString asked;
        // The whole visit to the popup runs inside the callback, because the question comes up
        // when the popup closes. The text of the question is stored in asked.
        test::answerMessageBox(
            answer,
            [&] {
                throughPopup(frame->pfTTS, [&] {
                    auto* page = frame->pfTTS->popup()->findChild<TTTSFrame*>();
                    ASSERT_NE(page, nullptr);
                    ASSERT_TRUE(page->ckTextToSpeech->checked());
                    // Order matters: the source's own speech is removed by the click, and ticking
                    // the second box then extends that to the others on closing.
                    page->ckTextToSpeech->setChecked(false);
                    page->onCkTextToSpeechClick();
                    page->ckApplyToAll->setChecked(true);
                });
            },
            &asked);
        // Counts the other balloon and the one in the event; the source is left out. It loses its
        // speech whichever answer is given.
        EXPECT_EQ(asked, QStringLiteral("Remove the speech of 2 other balloons?"));
        EXPECT_FALSE(source->hasSpeech());
        EXPECT_EQ(other->hasSpeech(), answer == kIdNo);
        EXPECT_EQ(inEvent->hasSpeech(), answer == kIdNo);
        EXPECT_EQ(frame->pfTTS->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphNoSpeech));
        // Takes away the speech that the No answer kept. Otherwise the next round would count
        // these two as well and ask about 4 balloons.
        for (TKBalloon* b : {other, inEvent})
            deleteObjectSpeech(*b);
    }
}

// With no other balloon speaking there is nothing to ask about.
TEST_F(BalloonFrameTest, SpeechStepWithoutOthersSpeechAsksNothing) {
    TKBalloon* source = addBalloon(*first, "Source words");
    addBalloon(*second, "Other words");
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *source);
    QString asked;
    // The answer is there in case a question does come up, and asked would then hold its text.
    test::answerMessageBox(
        kIdNo,
        [&] {
            throughPopup(frame->pfTTS, [&] {
                frame->pfTTS->popup()->findChild<TTTSFrame*>()->ckApplyToAll->setChecked(true);
            });
        },
        &asked);
    EXPECT_TRUE(asked.isEmpty()) << asked.toStdString();
}

TEST_F(BalloonFrameTest, SpeakingOneBalloonRunsAsAJobWhileThePopupStaysOpen) {
    TKBalloon* b = addBalloon(*first, "Slow words");
    settle();
    // Declared before the synthesizer, which keeps a reference to it.
    test::GuiTicks ticks;
    SlowToneSynth slow(ticks);
    TBalloonFrame::setSpeechEnvironment(TTSEnvironment{&slow, &speechSettings, {}});
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *b);
    // Opened by hand and not with throughPopup, since the popup has to stay open while the checks
    // below run.
    frame->pfTTS->press();
    // A QPointer turns null when the page is deleted, so the wait below ends and the test can
    // report a popup that closed too early.
    QPointer<TTTSFrame> page = frame->pfTTS->popup()->findChild<TTTSFrame*>();
    ASSERT_FALSE(page.isNull());
    page->ckTextToSpeech->setChecked(true);
    page->onCkTextToSpeechClick();
    // The click returns while the conversion is still running; this would be false if the handler
    // spoke the text itself before returning.
    EXPECT_TRUE(page->converting());
    EXPECT_TRUE(page->pConverting->isVisibleTo(page));
    // A loss of focus meanwhile leaves the popup open.
    frame->pfTTS->popupDeactivated();
    // qWaitFor handles events while it waits, which lets the GUI timer fire and the finished job
    // report back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull() || !page->converting(); }, 10000));

    ASSERT_FALSE(page.isNull()) << "the popup closed under the speaking page";
    EXPECT_FALSE(page->pConverting->isVisibleTo(page));
    EXPECT_TRUE(frame->pfTTS->popup()->isVisible());
    EXPECT_NE(slow.thread, nullptr);
    EXPECT_NE(slow.thread, qApp->thread()) << "the text was spoken on the GUI thread";
    // The time between the marks covers the ten sleeps of 20 ms. It shows that the speaking was
    // slow enough for the next check to mean something.
    EXPECT_GE(ticks.span(), 10 * 20);
    // Steps of 20 ms: the GUI timer fired at least every 40 ms of the speaking.
    EXPECT_LE(ticks.mostStepsWithoutATick(), 2) << "the GUI thread stopped answering";
    EXPECT_TRUE(b->hasSpeech());
    EXPECT_TRUE(page->ckTextToSpeech->checked());
    EXPECT_EQ(page->tag(), 0);
    EXPECT_TRUE(project->modified());
    // With the conversion over, the same loss of focus closes the popup and the button's picture
    // is brought up to date.
    frame->pfTTS->popupDeactivated();
    EXPECT_EQ(frame->pfTTS->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphSpeech));
    EXPECT_FALSE(TProgressForm::busy());
}

TEST_F(BalloonFrameTest, SpeechPageOfABlankText) {
    // Three spaces: the text is not empty, but there is nothing in it to speak, so the box is
    // disabled. The page is loaded here without a popup or a frame around it.
    TKBalloon* b = addBalloon(*first, "   ");
    TTTSFrame page;
    page.load(*b);
    EXPECT_FALSE(page.ckTextToSpeech->isEnabled());
}

TEST_F(BalloonFrameTest, StepsWithoutAProjectDoNothing) {
    // An owner that is not a project. It is declared before the slide that refers to it, so it is
    // destroyed after it.
    test::ObjectsOwner owner;
    owner.folder = dir / "loose";
    TKSlide loose(owner);
    TKBalloon* b = addBalloon(loose, "Alone");
    // Each step returns false when the balloon's slide has no project, since there are no scenes
    // to go through.
    EXPECT_FALSE(TBalloonFrame::applyStyleToAll(*b));
    EXPECT_FALSE(TBalloonFrame::applyContinueToAll(*b));
    EXPECT_FALSE(TBalloonFrame::applySpeechToAll(*b));
    EXPECT_FALSE(TBalloonFrame::applyTextColorToAll(*b));
}

TEST_F(BalloonFrameTest, Screenshot) {
    TKBalloon* b = addBalloon(*first, "Shown");
    b->setName("Balloon 1");
    // Gives the panel the frame's own size, so the picture shows the whole frame.
    panelHolder->resize(TBalloonFrame::kWidth, TBalloonFrame::kHeight);
    TBalloonFrame* frame = TBalloonFrame::createFor(panelHolder.get(), *b);
    // Some controls paint only while they are on the screen.
    panelHolder->show();
    const QImage shot = frame->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const fs::path file = dir / "balloon_frame.png";
    // Saved into the temporary folder first, then handed to keepArtifact under the same name.
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
    test::keepArtifact(file, "balloon_frame.png");
}

} // namespace
} // namespace sc
