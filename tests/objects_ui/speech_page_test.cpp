// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/speech_page.h"

#include "../objects/objects_test_support.h"
#include "../recording/clip_fixtures.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "flash/mp3_frames.h"
#include "model/project.h"
#include "objects/object_kinds.h"
#include "objects/text_object.h"
#include "objects/ui/text_frame.h"
#include "platform/audio_output.h"
#include "qt_test_app.h"
#include "recording/ui/audio_editor_form.h"
#include "recording/ui/speech_play_strip.h"
#include "status_assert.h"
#include "test_context.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Two voices that speak a tone, remembering the voice of each call.
class TwoVoiceSynth final : public SpeechSynth {
public:
    // Does the actual speaking, and its fail flag lets a test make a call go wrong.
    test::ToneSynth tone;
    // Holds one entry per synthesize() call in call order, so its size counts the calls and its
    // last entry is the voice used most recently.
    std::vector<std::string> spokenWith;

    std::string backendName() const override { return "tone"; }
    bool isAvailable() const override { return true; }
    // The order matters: the tests pick and check voices by position, 0 for "Tone A" and 1 for
    // "Tone B".
    std::vector<SpeechVoice> voices() override {
        return {{"Tone A", "a", "xx"}, {"Tone B", "b", "xx"}};
    }
    int sampleRate() const override { return tone.sampleRate(); }
    // Notes the voice before the tone is made, so a call that fails is counted too.
    SpeechStatus synthesize(const SpeechRequest& request, SpeechSynthesis& out) override {
        spokenWith.push_back(request.voice);
        return tone.synthesize(request, out);
    }
};

// Gives each test a project with one scene and a speech page whose synthesizer and settings live
// in the fixture. The page reaches these two through the frame speech environment, which is set
// for the whole program and holds plain pointers to them, so TearDown() has to clear it before the
// fixture goes.
struct SpeechPageTest : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKSlide* scene = nullptr;
    TProgramSettings settings;
    TwoVoiceSynth synth;
    std::unique_ptr<TTTSFrame> page;

    // The environment must be in place before open() creates a page. The temporary folder serves
    // as the project folder and its "work" subfolder as the work folder.
    void SetUp() override {
        test::ensureWidgetsApplication();
        registerObjectKinds();
        fs::create_directories(dir / "work");
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string() + "/");
        project->setFolder(dir.path().string() + "/");
        project->setFileName("movie.psc");
        scene = project->addScene();
        // Makes the first entry of voices() the current one, which the voice menu test relies on
        // when it expects a tick on item 0.
        settings.setTtsVoice("Tone A");
        setFrameSpeechEnvironment(TTSEnvironment{&synth, &settings, {}});
        // Playing consumes the sound at once.
        TTTSPlayStrip::setOutputFactory([] { return createNullAudioOutput(false); });
    }
    // The page goes first, while the text, synthesizer and settings it was given still exist.
    // Clearing the environment and the output factory afterwards keeps pointers and settings of
    // this test from reaching the next one.
    void TearDown() override {
        page.reset();
        setFrameSpeechEnvironment(TTSEnvironment{});
        TTTSPlayStrip::setOutputFactory({});
    }
    // Wraps plain words in RTF, the form in which the text object takes its content. The caller
    // gets a bare pointer that it must not delete.
    TKText* addText(const std::string& words) {
        auto* t = TKBase::construct<TKText>(*scene);
        t->assignNextNumber();
        t->assignDefaultName();
        t->setText(buildRTFFromText(words, "Verdana", 12, 0, kRtfAlignCenter, clWhite));
        return t;
    }
    // Drops the page of an earlier call, so a reference returned before is no longer valid after
    // the next open().
    TTTSFrame& open(TKText& t) {
        page = std::make_unique<TTTSFrame>();
        page->load(t);
        return *page;
    }
    // Acts as a click: the box gets its new state first, then the click handler is called by hand.
    // It needs an open page and waits for the speaking to end, so the caller can check the result
    // straight away.
    void switchSpeech(bool on) {
        page->ckTextToSpeech->setChecked(on);
        page->onCkTextToSpeechClick();
        settle();
    }
    // Waits for a speaking under way to end.
    void settle() {
        // The wait keeps the event loop running for up to 10 seconds. A fatal assertion here
        // leaves only this helper: the test is marked as failed, but its next lines still run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->converting(); }, 10000));
    }
    // Calls the popup handler before reading, because that is where the menu gets its entries.
    // Tests that look at actions() directly therefore call this first.
    QStringList menuCaptions() {
        page->ppmTTSPopup();
        QStringList captions;
        for (QAction* a : page->ppmTTS->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return captions;
    }
};

TEST_F(SpeechPageTest, SwitchingSpeechOnMakesACanonicalClipAndShowsItsLength) {
    TKText* t = addText("Read me aloud");
    TTTSFrame& p = open(*t);
    EXPECT_EQ(p.pageIndex(), 0);
    EXPECT_EQ(p.lbInfo->text(), "Convert text into speech.");
    EXPECT_EQ(p.size(), QSize(TTTSFrame::kWidth, TTTSFrame::kHeight));

    switchSpeech(true);
    ASSERT_TRUE(t->hasSpeech());
    EXPECT_EQ(p.pageIndex(), 1);
    EXPECT_FALSE(p.pConverting->isVisible());
    EXPECT_TRUE(project->modified());
    test::expectCanonicalClip(p.speechFile());
    // The length label can follow later than the end of the speaking, so the test waits for it to
    // leave its zero text and does not read it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.lbTime->text() != "00:00:000"; }, 5000));
    // Reads the duration from the file itself, so the label is compared with the clip and not with
    // a figure the page worked out.
    const auto info = probeMp3File(p.speechFile());
    ASSERT_TRUE(info);
    EXPECT_EQ(p.lbTime->text(), speechLengthText(info->durationMs()));
    // Any length from 1000 to 1999 ms passes, as only the minutes and seconds are fixed here.
    EXPECT_TRUE(p.lbTime->text().startsWith("00:01:")) << p.lbTime->text().toStdString();

    // Off deletes the clip; on again speaks the text anew.
    switchSpeech(false);
    EXPECT_FALSE(t->hasSpeech());
    EXPECT_EQ(p.pageIndex(), 0);
    // Taken after switching off, so the check below proves that switching on again makes exactly
    // one more call and does not bring back an old clip.
    const size_t calls = synth.spokenWith.size();
    switchSpeech(true);
    EXPECT_TRUE(t->hasSpeech());
    EXPECT_EQ(synth.spokenWith.size(), calls + 1);
}

TEST_F(SpeechPageTest, LengthTextIsMinutesSecondsAndMilliseconds) {
    struct Case {
        int64_t ms;
        const char* shown;
    };
    // 61005 ms is one minute, one second and 5 ms, which checks the carry into minutes and the
    // zero padding to three digits. A negative length shows as zero.
    for (const Case& c : {Case{0, "00:00:000"}, Case{1500, "00:01:500"}, Case{61005, "01:01:005"},
                          Case{-4, "00:00:000"}})
        EXPECT_EQ(speechLengthText(c.ms), c.shown) << c.ms;
}

TEST_F(SpeechPageTest, ABlankTextCannotSpeak) {
    TTTSFrame& p = open(*addText("   "));
    EXPECT_FALSE(p.ckTextToSpeech->isEnabled());
    EXPECT_EQ(p.pageIndex(), 0);
}

TEST_F(SpeechPageTest, AFailedSpeakingLeavesTheBoxAsClickedAndSaysWhy) {
    // Has to be set before the switch, since speaking starts inside the click handler.
    synth.tone.fail = true;
    TKText* t = addText("Nothing comes");
    TTTSFrame& p = open(*t);
    switchSpeech(true);
    EXPECT_FALSE(t->hasSpeech());
    // A ticked box therefore does not prove that a clip exists; hasSpeech() does.
    EXPECT_TRUE(p.ckTextToSpeech->checked());
    EXPECT_EQ(p.pageIndex(), 0);
    EXPECT_EQ(p.lbInfo->text(), "The text could not be spoken.");
    EXPECT_EQ(p.lbTime->text(), "00:00:000");
}

TEST_F(SpeechPageTest, VoiceMenuListsTheVoicesAndAnotherVoiceSpeaksAgain) {
    TKText* t = addText("Which voice");
    TTTSFrame& p = open(*t);
    // Opening the menu here also creates the two entries whose ticks are read next.
    EXPECT_EQ(menuCaptions(), QStringList({"Tone A", "Tone B", "-", "More voices..."}));
    EXPECT_TRUE(p.ppmTTS->actions().at(0)->isChecked());
    EXPECT_FALSE(p.ppmTTS->actions().at(1)->isChecked());

    // With speech off only the setting changes.
    p.pickVoiceItem(1);
    EXPECT_EQ(settings.ttsVoice(), "Tone B");
    EXPECT_TRUE(synth.spokenWith.empty());
    EXPECT_FALSE(t->hasSpeech());

    switchSpeech(true);
    ASSERT_EQ(synth.spokenWith, std::vector<std::string>({"Tone B"}));
    // The same voice again speaks nothing; another one remakes the clip.
    p.pickVoiceItem(1);
    // Asked without waiting first, so it shows that the repeated choice does not even start a
    // speaking.
    EXPECT_FALSE(p.converting());
    EXPECT_EQ(synth.spokenWith.size(), 1u);
    p.pickVoiceItem(0);
    // Picking returns while the speaking is still under way, which is why settle() has to come
    // before the results are read.
    EXPECT_TRUE(p.converting());
    settle();
    EXPECT_EQ(synth.spokenWith, std::vector<std::string>({"Tone B", "Tone A"}));
    EXPECT_TRUE(t->hasSpeech());
    EXPECT_EQ(p.pageIndex(), 1);
}

TEST_F(SpeechPageTest, TheVoiceMenuOffersTheInstalledVoices) {
    SpeechSynth& system = systemSpeechSynth();
    if (!system.isAvailable())
        GTEST_SKIP() << "no speech synthesizer installed";
    // Replaces the fixture's synthesizer before the page is opened; TearDown() clears this
    // environment as well.
    setFrameSpeechEnvironment(TTSEnvironment{&system, &settings, {}});
    TTTSFrame& p = open(*addText("Any voice"));
    (void)p;
    const QStringList captions = menuCaptions();
    const std::vector<SpeechVoice> voices = system.voices();
    ASSERT_FALSE(voices.empty());
    // The two extra entries are the separator and "More voices...", so three voices give five
    // captions.
    ASSERT_EQ(captions.size(), qsizetype(voices.size() + 2));
    for (size_t i = 0; i < voices.size(); ++i)
        EXPECT_EQ(captions[qsizetype(i)].toStdString(), voices[i].name);
    EXPECT_EQ(captions.back(), "More voices...");
}

TEST_F(SpeechPageTest, PlayingHoldsThePopupOpenUntilTheClipEnds) {
    TKText* t = addText("Play me");
    TTTSFrame& p = open(*t);
    p.btPlayClick();
    EXPECT_FALSE(p.playing()) << "no clip, nothing to play";
    switchSpeech(true);
    p.btPlayClick();
    EXPECT_TRUE(p.playing());
    // The tag is 1 while the page needs its popup to stay open and 0 otherwise; the editor test
    // below sees the same values.
    EXPECT_EQ(p.tag(), 1);
    // The page is never shown in this test, so visibility is asked relative to the page and not to
    // the screen.
    EXPECT_TRUE(p.pPlaying->isVisibleTo(&p));
    // Nothing else on the page works while it plays.
    EXPECT_FALSE(p.ckTextToSpeech->isEnabled());
    EXPECT_FALSE(p.btTTS1->isEnabled());
    // Even with an output that takes the sound at once, the end is noticed only when events are
    // processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.playing(); }, 5000));
    EXPECT_EQ(p.tag(), 0);
    EXPECT_FALSE(p.pPlaying->isVisibleTo(&p));
    EXPECT_TRUE(p.ckTextToSpeech->isEnabled());
    EXPECT_TRUE(p.btTTS1->isEnabled());
    // The strip's button stops it at once.
    p.btPlayClick();
    ASSERT_TRUE(p.playing());
    p.pPlaying->btStop->click();
    EXPECT_FALSE(p.playing());
    EXPECT_EQ(p.tag(), 0);
    switchSpeech(false);
    EXPECT_FALSE(t->hasSpeech());
}

// "Edit" opens the clip in the audio editor; a saved cut reaches the file
// and its shown length, a cancelled one changes nothing.
TEST_F(SpeechPageTest, EditOpensTheClipInTheAudioEditor) {
    TKText* t = addText("Edit my sound");
    TTTSFrame& p = open(*t);
    switchSpeech(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.lbTime->text() != "00:00:000"; }, 5000));
    const QString before = p.lbTime->text();
    // Runs one visit to the editor and either saves or cancels. The edit click returns only when
    // the modal editor has closed, so the steps inside it must come from a timer started
    // beforehand.
    const auto inEditor = [&](bool save) {
        QTimer poll;
        poll.setInterval(20);
        bool seen = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // This is null until the editor is the active modal window; such a tick does nothing
            // and the next one, 20 ms later, looks again.
            auto* editor = qobject_cast<TAEForm*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            // Stopped before the editor is driven, so a further tick cannot run the same steps
            // twice.
            poll.stop();
            seen = true;
            EXPECT_EQ(p.tag(), 1) << "the popup stays open under the editor";
            // Swallows the editor's messages, as nobody is there to answer them.
            editor->setMessageSink([](const QString&) {});
            editor->openFile();
            // Marks the first half for deletion, so a clip of between one and two seconds ends up
            // shorter than one second.
            editor->session().select(0, editor->session().count() / 2);
            editor->updateButtons();
            editor->button("btnDelete")->click();
            if (save)
                editor->save();
            else
                editor->reject();
        });
        poll.start();
        // Making the clip has already marked the project as modified. Clearing the mark makes the
        // later check speak for this visit alone.
        project->setModified(false);
        p.btEditClick();
        EXPECT_TRUE(seen);
        EXPECT_EQ(p.tag(), 0);
    };
    // The cancelled visit comes first, so the length stored in before still holds when the saving
    // visit is compared with it.
    inEditor(false);
    EXPECT_FALSE(project->modified());
    EXPECT_EQ(p.lbTime->text(), before);
    inEditor(true);
    EXPECT_TRUE(project->modified());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.lbTime->text() != before; }, 5000));
    EXPECT_TRUE(p.lbTime->text().startsWith("00:00:")) << p.lbTime->text().toStdString();
    test::expectCanonicalClip(t->getSpeechFileName());
}

// Through the text's property frame: the popup opens the page on the
// text, and a clip made there is in the saved project.
TEST_F(SpeechPageTest, TheTextFramesPopupSpeaksIntoTheSavedProject) {
    TKText* t = addText("Saved speech");
    QWidget panel;
    TTextFrame* frame = TTextFrame::createFor(&panel, *t);
    frame->pfTTS->press();
    auto* shown = frame->pfTTS->popup()->findChild<TTTSFrame*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ckApplyToAll->caption(), "Apply to all texts");
    shown->ckTextToSpeech->setChecked(true);
    shown->onCkTextToSpeechClick();
    // The speaking page holds the popup open.
    frame->pfTTS->popupDeactivated();
    // Finding the same page again shows that the popup kept it while speaking, and did not close
    // and build another.
    EXPECT_EQ(frame->pfTTS->popup()->findChild<TTTSFrame*>(), shown);
    // The fixture's settle() cannot be used, because this page belongs to the popup and the
    // fixture's own page pointer is empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->converting(); }, 10000));
    frame->pfTTS->popupDeactivated();
    // The page is gone from the popup from here on, so shown must not be used any more.
    EXPECT_EQ(frame->pfTTS->popup()->findChild<TTTSFrame*>(), nullptr);
    ASSERT_TRUE(t->hasSpeech());
    ASSERT_TRUE(test::isOk(project->saveToFile()));
    // The second project reads the same file but has a work folder of its own. A clip found in
    // "work2" can thus come only from the saved project and not from what the first one left in
    // "work".
    auto reopened = std::make_unique<TKProject>(test::testContext());
    fs::create_directories(dir / "work2");
    reopened->setWorkFolder((dir / "work2").string() + "/");
    reopened->setFolder(dir.path().string() + "/");
    reopened->setFileName("movie.psc");
    ASSERT_TRUE(test::isOk(reopened->loadFromFile()));
    EXPECT_TRUE(fs::is_regular_file(dir / "work2" / t->getSpeechFileName().filename()));
}

} // namespace
} // namespace sc
