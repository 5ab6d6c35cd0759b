// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/speech_script_form.h"

#include "../platform/synth_audio.h"
#include "common/program_settings.h"
#include "platform/audio_output.h"
#include "platform/speech_synth.h"
#include "recording/ui/speech_play_strip.h"
#include "recording/wave_file.h"
#include "recording_ui_support.h"
#include "test_support.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Two voices that speak a second of tone. With `held` set a call waits
// until the test lets it go.
class ScriptSynth final : public SpeechSynth {
public:
    // Conversion runs on another thread while the test's thread goes on, so what both touch
    // meanwhile is atomic. The plain fields are set before a conversion starts or read after it
    // has ended.
    std::atomic<int> calls{0};
    std::atomic<bool> held{false};
    std::atomic<bool> inside{false};
    bool fail = false;
    std::string lastVoice;
    std::string lastText;

    std::string backendName() const override { return "tone"; }
    bool isAvailable() const override { return true; }
    std::vector<SpeechVoice> voices() override {
        return {{"Tone A", "a", "xx"}, {"Tone B", "b", "xx"}};
    }
    int sampleRate() const override { return 22050; }
    SpeechStatus synthesize(const SpeechRequest& request, SpeechSynthesis& out) override {
        ++calls;
        inside = true;
        // inside is already true here, so a test can tell that the call has arrived. The test must
        // clear held again, or the conversion never ends.
        while (held)
            std::this_thread::yield();
        inside = false;
        lastVoice = request.voice;
        lastText = request.text;
        // Cleared before the failure case, so a failed call leaves no samples behind.
        out = {};
        if (fail)
            return SpeechStatus::Failed;
        out.sampleRate = 22050;
        out.samples.assign(22050, 0);
        // One second of square wave: the sign changes every 25 samples, so samples 0 to 24 are
        // -3000 and 25 to 49 are 3000. A period of 50 at 22050 Hz is 441 Hz.
        for (size_t i = 0; i < out.samples.size(); ++i)
            out.samples[i] = int16_t((i / 25) % 2 ? 3000 : -3000);
        return SpeechStatus::Ok;
    }
};

// Marks nothing; stands in for the spell checker's marks.
class NoMarks final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // The base class declares this pure virtual, so it needs a body even though nothing is marked.
    void highlightBlock(const QString&) override {}
};

struct ScriptFormTest : ::testing::Test {
    test::TempDir dir;
    TProgramSettings settings;
    ScriptSynth synth;
    TTSEnvironment env;

    void SetUp() override {
        test::application();
        settings.setTtsVoice("Tone A");
        // Holds pointers to the fixture's own synthesizer and settings, which outlive the dialogs
        // made in the tests.
        env = TTSEnvironment{&synth, &settings, {}};
        // The factory is static and would carry over to other tests, so TearDown clears it. The
        // null output keeps the tests from needing a sound device.
        TTTSPlayStrip::setOutputFactory([] { return createNullAudioOutput(true); });
    }
    void TearDown() override { TTTSPlayStrip::setOutputFactory({}); }

    fs::path wav() const { return dir / "script.wav"; }
    static bool waitConverted(TTTSScriptForm& form) {
        // Also true at once when no conversion was started, which is why the callers check the
        // number of calls as well.
        return QTest::qWaitFor([&] { return !form.converting(); }, 10000);
    }
    // Runs the dialog; `drive` acts on it once it shows.
    bool run(QString& script, const std::function<void(TTTSScriptForm&)>& drive) {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TTTSScriptForm* form = TTTSScriptForm::current(); form && form->isVisible()) {
                // Stopped before drive runs: drive may wait and so run the event loop, where
                // another tick would call it a second time.
                poll.stop();
                drive(*form);
            }
        });
        // Started before execute(), which blocks until the dialog closes. drive therefore has to
        // bring about the closing, or the test hangs.
        poll.start();
        return TTTSScriptForm::execute(script, dir.path(), env);
    }
};

TEST_F(ScriptFormTest, ListenSpeaksOnceUntilTheTextOrTheVoiceChanges) {
    TTTSScriptForm form("Hello there", dir.path(), env);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Text-To-Speech");
    form.btPlayClick();
    // The click only starts the conversion, so the notice can be read before the event loop runs
    // again.
    EXPECT_EQ(form.notice(), "Converting...");
    ASSERT_TRUE(waitConverted(form));
    EXPECT_EQ(synth.calls, 1);
    EXPECT_TRUE(form.playing());
    EXPECT_TRUE(form.pPlaying->isVisible());
    form.btStopClick();
    EXPECT_FALSE(form.playing());
    EXPECT_FALSE(form.pPlaying->isVisible());

    WaveFileReader reader;
    ASSERT_EQ(reader.open(wav()), kWaveOk);
    // The synthesizer delivers 22050 Hz, but the wave is written at 48000 Hz, mono and 16 bit.
    EXPECT_EQ(reader.format().samplesPerSec, 48000u);
    EXPECT_EQ(reader.format().channels, 1);
    EXPECT_EQ(reader.format().bitsPerSample, 16);
    reader.close();

    form.btPlayClick();
    ASSERT_TRUE(waitConverted(form));
    EXPECT_EQ(synth.calls, 1) << "unchanged: no second speaking";
    form.btStopClick();

    form.Editor->appendPlainText("Again");
    form.btPlayClick();
    ASSERT_TRUE(waitConverted(form));
    EXPECT_EQ(synth.calls, 2);
    EXPECT_NE(synth.lastText.find("Again"), std::string::npos);
    form.btStopClick();

    // Another voice from the menu speaks it anew; the same voice does not.
    form.ppmTTSPopup();
    const QList<QAction*> items = form.ppmTTS->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[0]->isChecked());
    // The first entry is the checked voice, Tone A, so choosing it changes nothing and the count
    // stays at 2.
    items[0]->trigger();
    form.btPlayClick();
    ASSERT_TRUE(waitConverted(form));
    EXPECT_EQ(synth.calls, 2);
    form.btStopClick();
    form.ppmTTSPopup();
    // The actions are fetched again after the second popup instead of being taken from the earlier
    // list. The choice is in the settings right away, before anything is spoken.
    form.ppmTTS->actions()[1]->trigger();
    EXPECT_EQ(settings.ttsVoice(), "Tone B");
    form.btPlayClick();
    ASSERT_TRUE(waitConverted(form));
    EXPECT_EQ(synth.calls, 3);
    EXPECT_EQ(synth.lastVoice, "Tone B");
    form.btStopClick();
}

TEST_F(ScriptFormTest, OKAcceptsTheEditedScriptAndLeavesTheWave) {
    // Starts off, so that only the button pressed in the dialog can explain the setting being on
    // at the end.
    settings.setLiveSpelling(false);
    QString script = QStringLiteral("First words");
    const bool ok = run(script, [](TTTSScriptForm& form) {
        EXPECT_EQ(form.Editor->toPlainText(), "First words");
        EXPECT_EQ(form.Editor->textCursor().position(), form.Editor->toPlainText().size());
        form.Editor->setPlainText(QStringLiteral("Edited words"));
        form.btSpell->setChecked(true);
        // OK on a script not yet spoken converts it first, and the dialog closes with a result
        // once that has worked.
        form.btOKClick();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(script, "Edited words");
    EXPECT_NE(synth.lastText.find("Edited words"), std::string::npos) << synth.lastText;
    EXPECT_TRUE(fs::is_regular_file(wav()));
    EXPECT_TRUE(settings.liveSpelling()) << "the spelling switch is kept on OK";
}

TEST_F(ScriptFormTest, CancelAfterListenGivesNothingAndTheNextOpenDropsTheOldWave) {
    QString script = QStringLiteral("Listen then cancel");
    const bool ok = run(script, [](TTTSScriptForm& form) {
        form.btPlayClick();
        ASSERT_TRUE(waitConverted(form));
        // Cancel leaves the caller's script as it was, but the wave made by listening stays on
        // disk.
        form.btCancelClick();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(script, "Listen then cancel");
    EXPECT_TRUE(fs::is_regular_file(wav()));
    // Building the next dialog on the same folder is enough to remove the old wave; it need not be
    // shown.
    TTTSScriptForm again(script, dir.path(), env);
    EXPECT_FALSE(fs::exists(wav()));
}

TEST_F(ScriptFormTest, ABlankScriptClosesWithoutAResult) {
    QString script = QStringLiteral("   ");
    EXPECT_FALSE(run(script, [](TTTSScriptForm& form) { form.btOKClick(); }));
    // A script of nothing but spaces is never sent to the synthesizer.
    EXPECT_EQ(synth.calls, 0);
}

// A script the voice could not speak keeps the dialog open and says why.
TEST_F(ScriptFormTest, AFailedSpeakingKeepsTheDialogOpen) {
    synth.fail = true;
    QString script = QStringLiteral("Unspeakable");
    bool stayed = false;
    QString notice;
    const bool ok = run(script, [&](TTTSScriptForm& form) {
        // Visibility and notice are taken while the dialog still exists. The handler then cancels,
        // because a failed conversion leaves the dialog open and execute() would not return.
        QObject::connect(&form, &TTTSScriptForm::converted, &form, [&](bool spoken) {
            EXPECT_FALSE(spoken);
            stayed = form.isVisible();
            notice = form.notice();
            form.btCancelClick();
        });
        form.btOKClick();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(notice, "The text could not be spoken.");
}

TEST_F(ScriptFormTest, ClosingWhileConvertingIsRefused) {
    TTTSScriptForm form("Slow words", dir.path(), env);
    form.show();
    // Set before the click, so the conversion is sure to be caught halfway.
    synth.held = true;
    form.btPlayClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return synth.inside.load(); }, 5000));
    EXPECT_TRUE(form.converting());
    EXPECT_TRUE(form.Editor->isReadOnly());
    // The window's close, the dialog's reject and the Cancel button are three separate ways out,
    // and each must be refused while the other thread is at work.
    form.close();
    form.reject();
    form.btCancelClick();
    EXPECT_TRUE(form.isVisible());
    synth.held = false;
    ASSERT_TRUE(waitConverted(form));
    // Playing follows the conversion, so it is stopped before the editor and Cancel are tried
    // again.
    form.btStopClick();
    EXPECT_FALSE(form.Editor->isReadOnly());
    form.btCancelClick();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ScriptFormTest, LiveSpellMarksFollowTheButton) {
    // Turns null when the highlighter is deleted, which lets the test check who owns it after the
    // dialog is gone.
    QPointer<QSyntaxHighlighter> made;
    TTTSScriptForm::setSpellingFactory([&](QTextDocument* document) -> QSyntaxHighlighter* {
        auto* h = new NoMarks(document);
        made = h;
        return h;
    });
    // Set before the dialog is built, since the constructor already makes the marks and checks the
    // button.
    settings.setLiveSpelling(true);
    {
        TTTSScriptForm form("Spel this", dir.path(), env);
        ASSERT_FALSE(made.isNull());
        EXPECT_TRUE(form.btSpell->isChecked());
        EXPECT_EQ(made->document(), form.Editor->document());
        form.btSpell->setChecked(false);
        // Switching off detaches the highlighter from the document without deleting it; it is
        // still alive to be asked.
        EXPECT_EQ(made->document(), nullptr);
    }
    // The factory is static and refers to a local of this test, so it is removed before the test
    // ends.
    TTTSScriptForm::setSpellingFactory({});
    EXPECT_TRUE(made.isNull()) << "the dialog owns its marks";
}

// The audio list's form of the dialog speaks with the installed voices.
TEST_F(ScriptFormTest, TheAudioListsCallSpeaksWithTheInstalledSynthesizer) {
    if (!systemSpeechSynth().isAvailable())
        GTEST_SKIP() << "no speech synthesizer installed";
    std::string script = "Hello";
    // The fixture's run() would pass the fake synthesizer, so this test polls for the dialog
    // itself while speakScript() blocks.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TTTSScriptForm* form = TTTSScriptForm::current(); form && form->isVisible()) {
            poll.stop();
            form->Editor->setPlainText(QStringLiteral("Hello world"));
            form->btOKClick();
        }
    });
    poll.start();
    ASSERT_TRUE(TTTSScriptForm::speakScript(nullptr, dir.path(), script));
    EXPECT_EQ(script, "Hello world");
    WaveFileReader reader;
    ASSERT_EQ(reader.open(wav()), kWaveOk);
    EXPECT_EQ(reader.format().samplesPerSec, 48000u);
    EXPECT_GT(reader.dataSize(), 48000u / 4) << "a quarter second of speech at least";
}

TEST_F(ScriptFormTest, ThePlayStripSeeksWhereItIsPressed) {
    // 96000 samples at 48000 Hz make two seconds of mono sound.
    test::writeFile(dir / "tone.wav", test::wav16(std::vector<int16_t>(48000 * 2, 1000), 1, 48000));
    TTTSPlayStrip strip;
    strip.resize(200, 26);
    strip.show();
    QSignalSpy stopped(&strip, &TTTSPlayStrip::stopped);
    EXPECT_FALSE(strip.play(dir / "missing.wav"));
    ASSERT_TRUE(strip.play(dir / "tone.wav"));
    // Refused because the first is still playing; the failed start with the missing file did not
    // block it.
    EXPECT_FALSE(strip.play(dir / "tone.wav")) << "one playing at a time";
    const int outline = strip.shPlayOutline->width();
    strip.seekTo(outline / 2 - 2);
    // The press is near the middle of the outline, so the position must be half the length, give
    // or take a fiftieth of it.
    EXPECT_NEAR(double(strip.position()), double(strip.length()) / 2, strip.length() / 50.0);
    // The bar runs inside the outline and is measured against its width less 2 pixels.
    EXPECT_NEAR(strip.barWidth(), (outline - 2) / 2, 2);
    strip.btStop->click();
    EXPECT_FALSE(strip.playing());
    // One signal for the one stop; the two refused starts gave none.
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(strip.barWidth(), 0);
}

} // namespace
} // namespace sc
