// SPDX-License-Identifier: GPL-3.0-or-later
#include "../recording/clip_fixtures.h"
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_direct_speak.h"
#include "characters/ui/character_speak_sound.h"
#include "characters_ui_support.h"
#include "platform/audio_capture.h"
#include "platform/monotonic_clock.h"
#include "recording/ui/audio_editor_form.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <fstream>

using namespace sc;

namespace {

// Tests how outside sound becomes a speech clip, through the Import page with files and through
// the Record page with a fake microphone. Both pages are TCharacterSpeakSoundFrame objects and
// follow one path: the sound is converted in the background, importFinished reports the result,
// the prepared file and its visemes can be played or edited, and adding turns them into a clip at
// the playhead. Because the result comes by signal, the helpers keep the event loop turning until
// it arrives.
class SpeakImport : public test::DirectedScene {
protected:
    void setUpPanel() override { page = panel->speakTab()->importPage(); }
    bool import(const std::filesystem::path& file) {
        bool ended = false, result = false;
        QObject::connect(page, &TCharacterSpeakSoundFrame::importFinished, page,
                         [&](bool ok) { result = ok, ended = true; });
        // A true result only means that the import has begun, and files refused later also get it.
        // The verdict comes with importFinished.
        EXPECT_TRUE(page->importFile(file));
        EXPECT_TRUE(test::spinUntil([&] { return ended; }, 30000));
        return result;
    }
    TCharacterSpeakSoundFrame* page = nullptr;
};

} // namespace

TEST_F(SpeakImport, AnyMp3BecomesTheClipFormatAndIsAddedAtThePlayhead) {
    // Stereo at 44.1 kHz and 128 kbit/s: converted, never taken as it is.
    const auto source = dir.path() / "voice.MP3";
    // 2 * 44100 * 2 samples shared by two channels at 44100 Hz last two seconds.
    test::writeMp3(source, test::tone(300, 44100, 2 * 44100 * 2), 44100, 2, 128);
    ASSERT_TRUE(import(source)) << page->infoText().toStdString();
    ASSERT_TRUE(page->prepared());
    test::expectCanonicalClip(page->preparedFile());
    // Two seconds give about 60 mouth shapes, so there are 30 to the second. The margin allows for
    // MP3 storing sound in whole frames, which makes the decoded length inexact.
    EXPECT_NEAR(double(page->visemes().size()), 60.0, 3.0);
    // isVisibleTo() asks whether the button would show if the page did, so the check also holds
    // while the page itself is not on screen.
    EXPECT_FALSE(page->btImport->isVisibleTo(page));
    EXPECT_TRUE(page->btAddImport->isEnabled());

    // Play: the mouth follows the sound while the scene runs, then lets go.
    TCharacterDirectSpeakFrame& speak = *panel->speakTab();
    // 25 serves twice: playing must bring the playhead back to it, and the added clip must start
    // there.
    timeline.setPlayhead(25);
    page->btPlayImport->click();
    EXPECT_TRUE(speak.playing());
    // The speech hook on the character is set only while the sound plays; the same check after the
    // wait expects it to be empty again.
    EXPECT_TRUE(bool(c->onSpeechFrame));
    EXPECT_EQ(c->speechTrack().insertLength, int32_t(page->visemes().size()));
    ASSERT_TRUE(test::spinUntil([&] { return !speak.busy(); }, 20000));
    EXPECT_FALSE(speak.playing());
    EXPECT_FALSE(bool(c->onSpeechFrame));
    EXPECT_EQ(timeline.getPlayhead(), 25);

    page->btAddImport->click();
    timeline.stop();
    ASSERT_EQ(c->speechTrack().count(), 1);
    const TKCharacterAudio& clip = *c->speechTrack().getItem(0);
    EXPECT_EQ(clip.start, 25);
    // A clip made from a sound file has no typed text behind it.
    EXPECT_TRUE(clip.script.empty());
    EXPECT_TRUE(std::filesystem::exists(clip.getFileName()));
    // Adding uses up the prepared sound: the page holds nothing any more and its file is gone,
    // while the clip has a file of its own.
    EXPECT_FALSE(page->prepared());
    EXPECT_FALSE(std::filesystem::exists(page->preparedFile()));

    // A double click on the clip brings its sound back to the Import page.
    panel->showItem(2, 0, true);
    EXPECT_EQ(panel->currentTab(), TCharacterDirectFrame::Speak);
    EXPECT_TRUE(page->prepared());
    EXPECT_EQ(page->visemes().size(), clip.visemes().size());
}

// "Edit Audio" opens the prepared sound in the audio editor; a saved cut
// shortens the sound and its mouth shapes, a cancel changes nothing.
TEST_F(SpeakImport, TheAudioEditorsSavedEditFindsTheMouthShapesAgain) {
    const auto source = dir.path() / "voice.mp3";
    test::writeMp3(source, test::tone(300, 22050, 22050 * 2), 22050, 1, 64);
    ASSERT_TRUE(import(source)) << page->infoText().toStdString();
    // The sound is 22050 * 2 mono samples, two seconds, so about 60 shapes are expected here.
    const size_t before = page->visemes().size();
    ASSERT_GT(before, 50u);
    ASSERT_TRUE(page->btEdit->isVisibleTo(page));
    // The editor is modal, so the click on btEdit returns only when it closes. The timer is
    // started beforehand and fires inside the dialog's own event loop, where it finds the editor,
    // cuts the first half and then saves or rejects.
    const auto inEditor = [&](bool save) {
        QTimer poll;
        poll.setInterval(20);
        bool seen = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Until the editor is the active modal window the cast gives null and the next tick
            // tries again.
            auto* editor = qobject_cast<TAEForm*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            // Stopped before the editor is touched, so that a later tick cannot run the same steps
            // a second time.
            poll.stop();
            seen = true;
            editor->setMessageSink([](const QString&) {});
            editor->openFile();
            editor->session().select(0, editor->session().count() / 2);
            // The selection was made on the session directly, so the buttons are refreshed by
            // hand; click() does nothing on a disabled button.
            editor->updateButtons();
            editor->button("btnDelete")->click();
            if (save)
                editor->save();
            else
                editor->reject();
        });
        poll.start();
        page->btEdit->click();
        EXPECT_TRUE(seen);
    };
    // The cancelled edit goes first, so that the saved one still starts from the full length:
    // about 60 shapes, then about 30.
    inEditor(false);
    EXPECT_EQ(page->visemes().size(), before) << "a cancelled edit changes nothing";
    inEditor(true);
    EXPECT_NEAR(double(page->visemes().size()), before / 2.0, 3.0);
    test::expectCanonicalClip(page->preparedFile());
}

// Three bad inputs go through the same import: a real but too short WAV, a text file, and text
// under an MP3 name. Each must end with a false result, and no prepared file may be left behind at
// the end.
TEST_F(SpeakImport, ShortOrForeignFilesAreRefusedAndSaySo) {
    const auto shortOne = dir.path() / "blip.wav";
    {
        // A tenth of a second of 16-bit mono PCM.
        const std::vector<int16_t> s = test::tone(440, 22050, 2205);
        // The enclosing block closes the stream, so the whole file is on disk before the import
        // reads it.
        std::ofstream out(shortOne, std::ios::binary);
        // Writes the number's bytes as they lie in memory, which is the little-endian order WAV
        // asks for on a little-endian machine.
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
        // for the data header make 36, plus 4410 bytes of samples, 4446 in all.
        u32(36 + uint32_t(s.size() * 2));
        out.write("WAVEfmt ", 8);
        // In order: chunk size 16, PCM, one channel, 22050 samples a second, 44100 bytes a second
        // (22050 * 2), 2 bytes per sample frame, 16 bits.
        u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
        out.write("data", 4);
        u32(uint32_t(s.size() * 2));
        out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
    }
    EXPECT_FALSE(import(shortOne));
    EXPECT_FALSE(page->prepared());
    EXPECT_FALSE(page->infoText().isEmpty());
    const auto text = dir.path() / "notes.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // import.
    std::ofstream(text) << "hello";
    EXPECT_FALSE(import(text));
    const auto fake = dir.path() / "fake.mp3";
    std::ofstream(fake) << "not a sound at all";
    EXPECT_FALSE(import(fake));
    EXPECT_NE(page->infoText().indexOf(QStringLiteral("MP3")), -1);
    EXPECT_FALSE(std::filesystem::exists(page->preparedFile()));
}

namespace {

// A microphone whose sound the test hands over.
class FakeMicrophone final : public AudioCapture {
public:
    // Only keeps the callback; no sound flows until the test calls speak().
    Status start(const AudioCaptureSource&, Callback callback) override {
        m_callback = std::move(callback);
        return {};
    }
    // Dropping the callback also makes isActive() false and turns a later speak() into a no-op.
    void stop() override { m_callback = nullptr; }
    bool isActive() const override { return bool(m_callback); }
    int sampleRate() const override { return 22050; }
    int channels() const override { return 1; }
    std::string backendName() const override { return "fake"; }
    // One second of a voice-like tone, stamped as heard now.
    void speak() {
        const std::vector<int16_t> s = test::tone(220, 22050, 22050, 0.6);
        AudioCaptureBlock b;
        // The block only points into the local vector, so its samples are valid just for the
        // length of the callback.
        b.samples = s.data();
        b.frames = s.size();
        // The clock gives milliseconds and the block wants microseconds.
        b.timeUs = monotonicMs() * 1000;
        if (m_callback)
            m_callback(b);
    }

private:
    Callback m_callback;
};

} // namespace

TEST_F(SpeakImport, ARecordingBecomesAClipAndAFailedEncodingKeepsIt) {
    TCharacterSpeakSoundFrame* record = panel->speakTab()->recordPage();
    FakeMicrophone* mic = nullptr;
    // The page owns the microphone it is given. The test keeps a bare pointer, used only between
    // starting and stopping a recording, while the page still holds the device.
    record->captureFactory = [&mic] {
        auto m = std::make_unique<FakeMicrophone>();
        mic = m.get();
        return m;
    };
    // One full recording: start, a second of tone, stop, then wait for the encoding to report. The
    // connection is cut at the end because it refers to this call's locals.
    auto recordOnce = [&] {
        bool ended = false, result = false;
        const auto c1 = QObject::connect(record, &TCharacterSpeakSoundFrame::importFinished, record,
                                         [&](bool ok) { result = ok, ended = true; });
        record->startRecording();
        EXPECT_TRUE(record->recording());
        if (mic)
            mic->speak();
        record->stopRecording();
        EXPECT_TRUE(test::spinUntil([&] { return ended; }, 30000));
        QObject::disconnect(c1);
        return result;
    };
    // The sound lasts at least the second spoken (the stop pads it to the
    // moment it came).
    ASSERT_TRUE(recordOnce()) << record->infoText().toStdString();
    // One second makes about 30 shapes; 28 leaves a little room below that.
    EXPECT_GE(record->visemes().size(), 28u);
    const auto wav = record->preparedFile().parent_path() / "character_record.wav";
    // The raw WAV is only a step on the way to the MP3 and goes once the encoding succeeds.
    EXPECT_FALSE(std::filesystem::exists(wav));
    timeline.setPlayhead(12);
    record->btAddImport->click();
    timeline.stop();
    ASSERT_EQ(c->speechTrack().count(), 1);
    EXPECT_EQ(c->speechTrack().getItem(0)->start, 12);

    // The MP3 cannot be written: the recording stays and the page says so.
    std::filesystem::create_directories(record->preparedFile() / "blocked");
    // The path of the prepared file is now a directory with another one inside it, so it can
    // neither be opened as a file nor cleared by a plain remove.
    EXPECT_FALSE(recordOnce());
    EXPECT_TRUE(std::filesystem::exists(wav));
    // The message names the path of the kept WAV, so that the user can find the recording.
    EXPECT_NE(record->infoText().indexOf(QString::fromStdString(wav.string())), -1);
    // Still the one clip from the first recording.
    EXPECT_EQ(c->speechTrack().count(), 1);
}
