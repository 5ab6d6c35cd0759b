// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_audio.h"
#include "common/typed_stream.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace sc;
using sc::test::TempDir;

// Checks the mouth shapes of spoken text and the list that keeps speech clips with their sound
// files. Shapes are smoothed, or classified from samples, or read from an mp3, and a clip stores
// one for each of its frames. A clip's file name is built from the list's number and the clip's
// own number, so saving for undo, splitting a scene and adding a clip have to move files as well
// as records. These tests therefore look at the folder along with the list.
TEST(SpeechTrack, ChangesOfShapeBecomeHalfAndHalf) {
    TVisemeDataArray v{{6, 100, 0, 0}, {6, 100, 0, 0}, {21, 100, 0, 0}};
    smoothVisemes(v);
    EXPECT_EQ(v[0], (TVisemeData{6, 100, 0, 0}));
    // Only the two frames at the border between 6 and 21 are mixed, each keeping its own shape
    // first. The first frame has an equal neighbour and stays whole.
    EXPECT_EQ(v[1], (TVisemeData{6, 50, 21, 50}));
    EXPECT_EQ(v[2], (TVisemeData{21, 50, 6, 50}));
}

TEST(SpeechTrack, SilenceIsAClosedMouth) {
    std::vector<int16_t> silence(1024, 0);
    EXPECT_EQ(classifyVisemeWindow(silence.data()), 0);
}

TEST(SpeechTrack, UndecodableFileGivesClosedMouthAndSaysSo) {
    TempDir dir;
    std::ofstream(dir / "bad.mp3") << "not audio";
    // Starts with a shape that is not the closed mouth, so that an old entry left in the array
    // would be noticed.
    TVisemeDataArray v{{5, 100, 0, 0}};
    const Status detected = detectVisemesFromMp3(dir / "bad.mp3", v);
    EXPECT_FALSE(detected);
    EXPECT_FALSE(detected.message().empty());
    for (const auto& e : v)
        EXPECT_EQ(e, (TVisemeData{0, 100, 0, 0}));
}

TEST(SpeechTrack, RecordRoundTripAndUndoParking) {
    TempDir dir;
    int temp = 7;
    // The list gets its folder, its number for the file names and a source of numbers for parked
    // files. The first number handed out is 7, which gives u7.sc.
    TKCharacterAudioList list({dir.path(), 3, [&] { return temp++; }});
    TKCharacterAudio* a = list.add();
    a->number = list.getNextNumber();
    a->start = 10;
    a->end = 12;
    a->script = "Hello";
    a->setVisemes({{1, 100, 0, 0}, {1, 50, 2, 50}, {2, 50, 1, 50}});
    TKCharacterAudio* b = list.add();
    b->number = 2;
    b->start = 20;
    b->end = 20;
    EXPECT_EQ(a->getFileName(), dir / "character_audio-3_1.mp3");
    // Only the first clip gets a sound file, so the record covers a clip with one and a clip
    // without.
    std::ofstream(a->getFileName()) << "sound";

    TKStream s;
    // With true the file is moved out to its parked name, not copied, and loading with true brings
    // it back under the clip's name.
    list.saveToStream(s, true);
    EXPECT_FALSE(std::filesystem::exists(a->getFileName()));
    EXPECT_TRUE(std::filesystem::exists(dir / "u7.sc"));
    s.setPosition(0);
    TKCharacterAudioList back({dir.path(), 3, {}});
    ASSERT_TRUE(back.loadFromStream(s, true));
    ASSERT_EQ(back.count(), 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "character_audio-3_1.mp3"));
    EXPECT_EQ(back.getItem(0)->script, "Hello");
    // Frame 11 is the second frame of the clip from 10 to 12, so it gets the second shape.
    EXPECT_EQ(back.getVisemeAtFrame(11), (TVisemeData{1, 50, 2, 50}));
    // Frame 15 lies between the clips. The weight is 0 there, unlike a closed mouth in a clip,
    // which has 100.
    EXPECT_EQ(back.getVisemeAtFrame(15), (TVisemeData{0, 0, 0, 0}));
    // The clip without a file wrote the byte 0: the record ends there.
    EXPECT_EQ(s.remaining(), 0);

    TKStream bad;
    bad.writeInteger(1);
    for (int i = 0; i < 3; ++i)
        bad.writeInteger(1);
    bad.writeString("");
    // A count of 1 << 30 shapes with no bytes behind it has to make loading fail.
    bad.writeInteger(1 << 30);
    bad.setPosition(0);
    EXPECT_FALSE(back.loadFromStream(bad, false));
}

TEST(SpeechTrack, SplitReplacesAStaleFileOfTheNewName) {
    TempDir dir;
    // Both lists share one folder and differ in their number, so a clip that changes lists needs a
    // new file name.
    TKCharacterAudioList list({dir.path(), 1, {}}), other({dir.path(), 2, {}});
    TKCharacterAudio* a = list.add();
    a->number = 1;
    a->start = 40;
    a->end = 50;
    std::ofstream(a->getFileName()) << "new";
    std::ofstream(dir / "character_audio-2_1.mp3") << "stale";
    list.moveItemsFromFrame(30, other);
    ASSERT_EQ(other.count(), 1);
    // Frames are counted anew from the split: 40 - 30 + 1 = 11.
    EXPECT_EQ(other.getItem(0)->start, 11);
    std::ifstream in(other.getItem(0)->getFileName());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_EQ(list.count(), 0);
}

TEST(SpeechTrack, AFinishedMp3BecomesTheNextClipOverAStaleFile) {
    TempDir dir;
    TKCharacterAudioList list({dir.path(), 3, {}});
    TKCharacterAudio* later = list.add();
    // The highest number in use is 4, so the new clip becomes 5 and meets the stale file of that
    // name.
    later->number = 4;
    later->start = later->end = 100;
    std::ofstream(dir / "spoken.mp3") << "new";
    std::ofstream(dir / "character_audio-3_5.mp3") << "stale";
    const Result<TKCharacterAudio*> added = list.addSpeechClip(
        dir / "spoken.mp3", TVisemeDataArray(10, TVisemeData{2, 100, 0, 0}), "Hello", 5);
    ASSERT_TRUE(test::isOk(added));
    TKCharacterAudio* clip = *added;
    EXPECT_EQ(clip->number, 5);
    EXPECT_EQ(clip->script, "Hello");
    EXPECT_EQ(clip->start, 5);
    // Ten shapes from frame 5 on end at 5 + 10 - 1 = 14.
    EXPECT_EQ(clip->end, 14);
    EXPECT_EQ(list.getItem(0), clip); // sorted by start
    EXPECT_FALSE(std::filesystem::exists(dir / "spoken.mp3"));
    std::ifstream in(clip->getFileName());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    // Nothing to move in: no clip.
    const Result<TKCharacterAudio*> gone =
        list.addSpeechClip(dir / "gone.mp3", TVisemeDataArray(3), "", 1);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(gone.message().empty());
    // The failed call leaves the two clips as they were and adds no empty one.
    EXPECT_EQ(list.count(), 2);
}
