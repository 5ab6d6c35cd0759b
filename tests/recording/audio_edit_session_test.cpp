// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/audio_edit_session.h"

#include "clip_fixtures.h"
#include "recording/wave_file.h"

#include <gtest/gtest.h>

using namespace sc;
namespace fs = std::filesystem;

// Opens sound files in an editing session, changes them and checks what is heard, selected and
// saved. The session loads the file into memory as mono samples, keeps its working files in a
// numbered folder under the given directory, and writes back to the same path on save. Calls that
// can fail return an error text, with an empty one meaning success, so open() is checked before
// anything else is done.
TEST(AudioEditSession, FilesReopenInTheirFormatAndRate) {
    test::TempDir dir;
    // A 44.1 kHz stereo WAV opens as mono at 44.1 kHz and is saved so.
    const auto tone = test::tone(500, 44100, 4410);
    // Both channels carry the same tone. The 4410 stereo frames become 4410 mono samples, not
    // 8820.
    test::writeFile(dir / "a.wav", test::wav16(test::interleave(tone, tone), 2, 44100));
    {
        TKAudioEditSession wav(dir / "a.wav", dir.path());
        ASSERT_EQ(wav.open(), "");
        EXPECT_EQ(wav.sampleRate(), 44100);
        EXPECT_EQ(wav.count(), 4410);
        ASSERT_EQ(wav.save(), "");
    }
    WaveFileReader reader;
    ASSERT_EQ(reader.open(dir / "a.wav"), 0);
    EXPECT_EQ(reader.format().channels, 1);
    EXPECT_EQ(reader.format().samplesPerSec, 44100u);
    // Two bytes for each 16-bit mono sample.
    EXPECT_EQ(reader.dataSize(), 4410u * 2) << "every sample is written back";

    // A 44.1 kHz MP3 opens at 22.05 kHz and is saved as the canonical clip.
    test::writeMp3(dir / "b.mp3", test::tone(500, 44100, 44100), 44100, 1, 128);
    TKAudioEditSession mp3(dir / "b.mp3", dir.path());
    ASSERT_EQ(mp3.open(), "");
    EXPECT_EQ(mp3.sampleRate(), 22050);
    ASSERT_EQ(mp3.save(), "");
    test::expectCanonicalClip(dir / "b.mp3");

    TKAudioEditSession absent(dir / "none.wav", dir.path());
    EXPECT_EQ(absent.open(), "Cannot open file. Error code = -1");
    EXPECT_FALSE(absent.opened());
}

TEST(AudioEditSession, WorkFoldersAreNumberedAndGoAway) {
    test::TempDir dir;
    test::writeFile(dir / "a.wav", test::wav16(test::tone(500, 22050, 100), 1, 22050));
    // Lives outside the block so the path can still be checked once the session is gone.
    fs::path first;
    {
        TKAudioEditSession one(dir / "a.wav", dir.path());
        // Both sessions are alive at once in the same directory, so the second has to take the
        // next number.
        TKAudioEditSession two(dir / "a.wav", dir.path());
        first = one.workFolder();
        EXPECT_EQ(first.filename(), "ae1");
        EXPECT_EQ(two.workFolder().filename(), "ae2");
        ASSERT_EQ(one.open(), "");
        one.select(10, 20);
        // Copying writes a file into the work folder, so the removal below is tried on a folder
        // that is not empty.
        ASSERT_EQ(one.copySelection(), "");
        EXPECT_TRUE(fs::exists(first / "copypaste.ae"));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(dir / "ae2"));
}

TEST(AudioEditSession, EditsUndoToTheOriginal) {
    test::TempDir dir;
    test::writeFile(dir / "a.wav", test::wav16(test::tone(500, 44100, 2000, 0.3), 1, 44100));
    TKAudioEditSession s(dir / "a.wav", dir.path());
    ASSERT_EQ(s.open(), "");
    // The vector may hold more than the sound itself, so only the first count() samples are
    // compared.
    const std::vector<int16_t> original(s.samples().begin(), s.samples().begin() + s.count());
    const auto sound = [&] {
        return std::vector<int16_t>(s.samples().begin(), s.samples().begin() + s.count());
    };

    // Fade In without a selection leaves the last two samples alone.
    ASSERT_EQ(s.fadeIn(), "");
    EXPECT_EQ(s.samples()[0], 0);
    EXPECT_EQ(s.samples()[size_t(s.count() - 1)], original.back());
    EXPECT_EQ(s.samples()[size_t(s.count() - 2)], original[original.size() - 2]);
    s.undo();
    EXPECT_EQ(sound(), original);

    // A 22.05 kHz recording goes into the 44.1 kHz sound at its rate.
    s.setCursor(100);
    // 1000 samples at 22,050 Hz last as long as 2000 at 44,100 Hz; the check allows 2 either way
    // for the resampling.
    ASSERT_EQ(s.insertRecording(test::tone(300, 22050, 1000), 22050), "");
    EXPECT_NEAR(s.count() - int32_t(original.size()), 2000, 2);
    EXPECT_EQ(s.selectionStart(), 100);
    s.undo();
    EXPECT_EQ(sound(), original);

    // Copy, paste, undo.
    s.select(10, 51);
    ASSERT_EQ(s.copySelection(), "");
    s.setCursor(500);
    ASSERT_EQ(s.paste(), "");
    // The selection from 10 to 51 is 41 samples long, and the odd last one is dropped.
    EXPECT_EQ(s.count(), int32_t(original.size()) + 40) << "whole pairs";
    EXPECT_EQ(s.selectionEnd() - s.selectionStart(), 40);
    s.undo();
    EXPECT_EQ(sound(), original);

    // Cut, then undo selects what came back.
    s.select(200, 260);
    ASSERT_EQ(s.cut(), "");
    EXPECT_EQ(s.count(), int32_t(original.size()) - 60);
    const auto back = s.undo();
    EXPECT_EQ(back.result, 0);
    EXPECT_EQ(sound(), original);
    EXPECT_EQ(s.selectionStart(), 200);
    EXPECT_EQ(s.selectionEnd(), 260);
}

// A save that cannot be written says so (the window then stays open).
TEST(AudioEditSession, AFailedSaveIsReported) {
    test::TempDir dir;
    // The clip gets a folder of its own, so that deleting it does not touch the directory given to
    // the session for its work folder.
    fs::create_directories(dir / "clips");
    test::writeFile(dir / "clips" / "a.wav", test::wav16(test::tone(500, 22050, 300), 1, 22050));
    TKAudioEditSession s(dir / "clips" / "a.wav", dir.path());
    ASSERT_EQ(s.open(), "");
    // The samples were loaded by open(), so only the writing can fail now: the folder to write
    // into no longer exists.
    fs::remove_all(dir / "clips");
    EXPECT_EQ(s.save(), "Cannot save in wav format. Error code = -2");
}
