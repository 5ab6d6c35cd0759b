// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/audio_clip.h"

#include "audio_test_support.h"
#include "common/common_unit.h"
#include "common/typed_stream.h"
#include "flash/mp3_frames.h"
#include "model/object_base.h"
#include "project_test_support.h"

#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ClipOwner;

// Samples in one MPEG frame of a clip. At 22,050 samples a second that is about 26.1 ms, while a
// timeline frame is 735 samples or 33.3 ms. An edit made of whole MPEG frames therefore rarely
// ends exactly on a timeline frame, and the expected sizes below go through framesFor.
constexpr int kMp3Frame = 576;

// A scene numbered 3 of the owner with one clip at index 1, its sound a tone
// of `seconds`, placed from frame 1 to where its sound ends.
struct ClipScene {
    // The order matters. The sound's file name is made from the scene number and the clip index,
    // so both are set before the tone is written to getFileName(). The duration is then read from
    // that file, and only after that can placeAtPlayhead() work out the end frame.
    explicit ClipScene(double seconds = 3.0, double level = 0.5) : slide(owner) {
        slide.setNumber(3);
        clip = static_cast<TKAudio*>(slide.addAudioClip(std::make_unique<TKAudio>(slide)));
        clip->setIndex(1);
        test::writeToneClip(clip->getFileName(), seconds, level);
        EXPECT_TRUE(clip->updateDuration());
        slide.setCurrentFrame(1);
        clip->placeAtPlayhead();
    }
    fs::path file() const { return clip->getFileName(); }

    // Declared before the slide because members are built in this order and the slide is
    // constructed from the owner.
    ClipOwner owner;
    TKSlide slide;
    // Not owned: the slide's clip list holds the object, so the pointer is good as long as the
    // slide keeps the clip.
    TKAudio* clip = nullptr;
};

// Counts the MPEG frames in the file itself, independently of what the clip believes its length to
// be. A file that can't be probed fails the test and counts as 0, so the caller still runs on to
// its own checks.
int64_t mp3Frames(const fs::path& file) {
    auto info = probeMp3File(file);
    EXPECT_TRUE(info) << file;
    return info ? info->frameCount : 0;
}

// MPEG frames a budget of samples copies: frames are taken while the
// budget is at least 1.
int64_t framesFor(int64_t budget) {
    return budget < 1 ? 0 : (budget + kMp3Frame - 1) / kMp3Frame;
}

// Records the wait window's calls.
struct RecordingWait : WaitWindow {
    void start() override { ++starts; }
    void setProgress(int from, int to, int percent) override {
        // Maps a step's own percentage into its share of the whole bar: 50 per cent of a step
        // running from 40 to 80 is 60. The integer division can lose a fraction, hence the slack
        // of 1 in the check that follows.
        last = from + percent * (to - from) / 100;
        EXPECT_GE(last, highest - 1); // never runs backwards
        highest = std::max(highest, last);
    }
    void finish() override { ++finishes; }
    int starts = 0, finishes = 0, last = 0, highest = 0;
};

// A sound is named by scene number, "s" and clip index, so scene 3 and index 12 give 3s12.mp3. The
// peaks file appends its suffix to that whole name, extension included.
TEST(TKAudio, FileNames) {
    ClipOwner owner;
    TKSlide slide(owner);
    slide.setNumber(3);
    TKAudio clip(slide);
    clip.setIndex(12);
    EXPECT_EQ(clip.getFileName(), owner.folder / "3s12.mp3");
    EXPECT_EQ(clip.getShortFileName(), "3s12.mp3");
    EXPECT_EQ(clip.getSpectrumFileName(), owner.folder / "3s12.mp3-spectrum");
    EXPECT_EQ(clip.name(), "Voice Over");
    EXPECT_EQ(clip.timelineRow(), 1);
}

TEST(TKAudio, DurationTextAndPlacement) {
    // The text is minutes, seconds and milliseconds, with no hours field: 3,723,004 ms is 62
    // minutes, 3 seconds and 4 ms, so the minutes run past 59.
    for (auto [ms, text] : {std::pair<uint32_t, const char*>{2000, "00:02:000"},
                            {65432, "01:05:432"},
                            {3723004, "62:03:004"}}) {
        ClipOwner owner;
        TKSlide slide(owner);
        TKAudio clip(slide);
        clip.setDuration(ms);
        EXPECT_EQ(clip.getDurationText(), text);
    }
    ClipOwner owner;
    TKSlide slide(owner);
    auto* clip = static_cast<TKAudio*>(slide.addAudioClip(std::make_unique<TKAudio>(slide)));
    clip->setDuration(2000);
    slide.setCurrentFrame(10);
    clip->placeAtPlayhead();
    // The timeline runs at 30 frames a second and the end frame is inclusive. 2000 ms take 60
    // frames, so a clip starting at 10 ends at 10 + 60 - 1 = 69. Shortened to 1000 ms it takes 30
    // and ends at 39.
    EXPECT_EQ(clip->startFrame(), 10);
    EXPECT_EQ(clip->endFrame(), 69);
    clip->setDuration(1000);
    clip->updateEndFrame();
    EXPECT_EQ(clip->endFrame(), 39);

    // A clip not (yet) in the scene's list keeps its end.
    TKAudio loose(slide);
    loose.setFrames(5, 6);
    loose.setDuration(2000);
    loose.updateEndFrame();
    EXPECT_EQ(loose.endFrame(), 6);
}

TEST(TKAudio, UniqueNamesAndIndexes) {
    ClipOwner owner;
    TKSlide slide(owner);
    for (const char* name : {"Voice Over", "Voice Over (2)"}) {
        auto clip = std::make_unique<TKAudio>(slide);
        clip->setName(name);
        // The index is chosen from the clips already in the scene, so each clip has to be added
        // before the next one asks. The two clips here get 1 and 2, and the third below gets 3.
        clip->assignNextIndex();
        slide.addAudioClip(std::move(clip));
    }
    EXPECT_EQ(slide.audioItems()[1]->index(), 2);
    TKAudio third(slide);
    // Outer spaces are dropped, the comparison ignores case and the first letter is raised. "voice
    // over" thus clashes with "Voice Over", and since (2) is taken as well the result is (3). The
    // rest of the typed spelling is kept.
    EXPECT_EQ(third.setUniqueName("  voice over "), "Voice over (3)");
    EXPECT_EQ(third.setUniqueName("music"), "Music");
    third.assignNextIndex();
    EXPECT_EQ(third.index(), 3);
    // A clip's own name does not count as taken.
    auto* first = static_cast<TKAudio*>(slide.audioItems()[0].get());
    EXPECT_EQ(first->setUniqueName("Voice Over"), "Voice Over");
}

// Records of versions 5.9 (16-bit frames), 7.9 (row and lock) and 8.0 on
// (32-bit frames) read the same clip; it is always written in the newest.
TEST(TKAudio, RecordFollowsItsGates) {
    Bytes current;
    // Field order of the newest record: name, 16-bit index, 16-bit duration in ms, 32-bit start
    // and end frames, 32-bit timeline row, one lock byte.
    current.str("Music").u16(4).u16(3000).i32(10).i32(99).i32(3).u8(1);
    // The versions sit around the two gates: 59 lies before row and lock were stored, 79 has them
    // but still 16-bit frames, 80 is the first with 32-bit frames, and 110 is well past both.
    for (int v : {59, 79, 80, 110}) {
        SCOPED_TRACE("version " + std::to_string(v));
        Bytes b;
        b.str("Music").u16(4).u16(3000);
        if (v >= 80)
            b.i32(10).i32(99);
        else
            b.u16(10).u16(99);
        if (v >= 60)
            b.i32(3).u8(1);
        ClipOwner owner;
        TKSlide slide(owner);
        TKAudio clip(slide);
        TKStream s = b.stream(v);
        std::string why;
        ASSERT_TRUE(test::isOk(clip.loadFromStream(s, false)));
        // Nothing may be left over. A gate read with the wrong width would leave bytes behind
        // here, or run short above.
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_EQ(clip.name(), "Music");
        EXPECT_EQ(clip.index(), 4);
        EXPECT_EQ(clip.duration(), 3000u); // no sound file to correct it
        EXPECT_EQ(clip.startFrame(), 10);
        EXPECT_EQ(clip.endFrame(), 99);
        EXPECT_EQ(clip.timelineRow(), v >= 60 ? 3 : 1);
        EXPECT_EQ(clip.locked(), v >= 60);
        // A 5.9 record has no row or lock, so the clip comes out with row 1 and unlocked. Setting
        // both by hand lets the written bytes be compared with the same expected record for every
        // version.
        if (v < 60) {
            clip.setTimelineRow(3);
            clip.setLocked(true);
        }
        TKStream out;
        ASSERT_TRUE(clip.saveToStream(out, false));
        EXPECT_EQ(out.bytes(), current.data);
    }

    // A record that ends early is refused and changes nothing.
    ClipOwner owner;
    TKSlide slide(owner);
    TKAudio clip(slide);
    // The record stops after the start frame. Name, index and duration could be read, yet the clip
    // still has its default name afterwards, so fields must not be applied one by one while
    // reading.
    TKStream s = Bytes().str("Music").u16(4).u16(3000).i32(10).stream(110);
    std::string why;
    why = clip.loadFromStream(s, false).message();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why, "the record ends early");
    EXPECT_EQ(clip.name(), "Voice Over");
}

// The record keeps 16 bits of the duration; reading a scene takes the whole
// length from the sound, and its peaks are built.
TEST(TKAudio, SceneRecordRestoresLongDuration) {
    ClipOwner owner;
    TKSlide slide(owner);
    slide.setNumber(2);
    auto* clip = static_cast<TKAudio*>(slide.addAudioClip(createSceneClip(slide)));
    ASSERT_NE(clip, nullptr) << "the scenes make TKAudio clips";
    clip->setIndex(1);
    // 70 seconds are about 70,000 ms, more than the 65,535 that the record's 16-bit field can
    // hold.
    test::writeMp3(clip->getFileName(), std::vector<int16_t>(test::clipSamples(70), 0),
                   kClipSampleRate, 1);
    ASSERT_TRUE(clip->updateDuration());
    // Guards the test itself: with a shorter sound the stored field alone would give the right
    // duration and the check below would prove nothing.
    ASSERT_GT(clip->duration(), 65535u);
    const uint32_t whole = clip->duration();

    TKStream s;
    std::string why;
    ASSERT_TRUE(test::isOk(slide.saveToStream(s, false)));
    // Shares the owner, and so the folder with the sound file. It is given no number here; the one
    // that leads to 2s1.mp3 has to come out of the record.
    TKSlide back(owner);
    s.setPosition(0);
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, false)));
    ASSERT_EQ(back.audioItems().size(), 1u);
    auto* loaded = dynamic_cast<TKAudio*>(back.audioItems()[0].get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->duration(), whole);
    EXPECT_TRUE(fs::is_regular_file(owner.folder / "2s1.mp3-spectrum"));
}

TEST(TKAudio, SnapshotMovesFilesAndBack) {
    ClipOwner owner;
    TKSlide slide(owner);
    slide.setNumber(2);
    TKAudio clip(slide);
    clip.setIndex(4);
    // One distinct byte in each file is enough to tell sound from peaks after the moves. The bytes
    // are no valid sound, and the snapshot has to carry them regardless.
    test::writeFile(owner.folder / "2s4.mp3", {1});
    test::writeFile(owner.folder / "2s4.mp3-spectrum", {2});

    TKStream s;
    ASSERT_TRUE(clip.saveToStream(s, true));
    EXPECT_FALSE(fs::exists(owner.folder / "2s4.mp3"));
    EXPECT_FALSE(fs::exists(owner.folder / "2s4.mp3-spectrum"));
    EXPECT_EQ(test::readFile(owner.folder / "u1.sc"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::readFile(owner.folder / "u2.sc"), std::vector<uint8_t>{2});
    Bytes expected;
    // The snapshot form is the ordinary record followed by two more strings, the paths the sound
    // and the peaks were moved to, in that order.
    expected.str("Voice Over").u16(4).u16(0).i32(0).i32(0).i32(1).u8(0);
    expected.str((owner.folder / "u1.sc").string()).str((owner.folder / "u2.sc").string());
    EXPECT_EQ(s.bytes(), expected.data);

    // Uses the same slide, so once index 4 is read from the record the target name is 2s4.mp3
    // again. The files are moved back rather than copied, which is why u1.sc must be gone at the
    // end.
    TKAudio back(slide);
    s.setPosition(0);
    std::string why;
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, true)));
    EXPECT_EQ(test::readFile(owner.folder / "2s4.mp3"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::readFile(owner.folder / "2s4.mp3-spectrum"), std::vector<uint8_t>{2});
    EXPECT_FALSE(fs::exists(owner.folder / "u1.sc"));
}

// Snapshot names stand for plain files of the working folder, whatever
// folder the record names.
TEST(TKAudio, SnapshotNamesStayInTheWorkingFolder) {
    ClipOwner owner;
    test::TempDir outside;
    test::writeFile(outside / "u7.sc", {7});
    test::writeFile(outside / "u8.sc", {8});
    TKSlide slide(owner);
    slide.setNumber(2);
    // Three ways to point out of the folder: an absolute path, a relative one with backslashes,
    // and a bare parent reference. The peaks name is an absolute outside path each time.
    for (const std::string& name :
         {(outside / "u7.sc").string(), std::string("..\\..\\u7.sc"), std::string("..")}) {
        SCOPED_TRACE(name);
        TKAudio clip(slide);
        TKStream s = Bytes()
                         .str("Voice Over")
                         .u16(1)
                         .u16(0)
                         .i32(0)
                         .i32(0)
                         .i32(1)
                         .u8(0)
                         .str(name)
                         .str((outside / "u8.sc").string())
                         .stream(110);
        std::string why;
        // The read succeeds although no sound turns up: the working folder holds no u7.sc, so the
        // clip simply ends up without a file. The outside files must be neither moved nor changed.
        ASSERT_TRUE(test::isOk(clip.loadFromStream(s, true)));
        EXPECT_FALSE(fs::exists(owner.folder / "2s1.mp3"));
        EXPECT_EQ(test::readFile(outside / "u7.sc"), std::vector<uint8_t>{7});
        EXPECT_EQ(test::readFile(outside / "u8.sc"), std::vector<uint8_t>{8});
    }
}

TEST(TKAudio, CloneCopiesItsFiles) {
    ClipScene source;
    source.clip->setName("Narration");
    source.clip->setTimelineRow(2);
    source.clip->setLocked(true);
    source.clip->loadSpectrum();
    TKSlide target(source.owner);
    target.setNumber(5);

    // The target scene is empty, so the copy gets index 1 and, with scene number 5, the files
    // 5s1.mp3 and 5s1.mp3-spectrum.
    Result<std::unique_ptr<TKAudio>> cloned = source.clip->clone(target);
    ASSERT_TRUE(test::isOk(cloned));
    std::unique_ptr<TKAudio> copy = std::move(*cloned);
    EXPECT_EQ(copy->index(), 1);
    EXPECT_EQ(copy->name(), "Narration");
    EXPECT_EQ(copy->startFrame(), source.clip->startFrame());
    EXPECT_EQ(copy->endFrame(), source.clip->endFrame());
    EXPECT_EQ(copy->duration(), source.clip->duration());
    EXPECT_EQ(copy->timelineRow(), 2);
    EXPECT_TRUE(copy->locked());
    EXPECT_EQ(test::readFile(source.owner.folder / "5s1.mp3"), test::readFile(source.file()));
    EXPECT_EQ(test::readFile(source.owner.folder / "5s1.mp3-spectrum"),
              test::readFile(source.clip->getSpectrumFileName()));

    // An existing sound at the copy's name is never overwritten: no copy.
    target.addAudioClip(std::move(copy));
    test::writeFile(source.owner.folder / "5s2.mp3", {9});
    const Result<std::unique_ptr<TKAudio>> refused = source.clip->clone(target);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.message(), "");
    EXPECT_EQ(test::readFile(source.owner.folder / "5s2.mp3"), std::vector<uint8_t>{9});

    // Scenes pasted without merging keep their clips' indexes.
    source.clip->setIndex(1);
    // A program-wide flag, cleared straight after the call and before the assertion. ASSERT_TRUE
    // returns from the test on failure, and a flag left set would change clone() for later tests.
    ucommon().pastingScenes = true;
    TKSlide pasted(source.owner);
    pasted.setNumber(6);
    // With index 7 already taken, numbering that continues from the highest index would not give
    // 1. Getting 1, and the file 6s1.mp3, shows that the source's index was kept.
    pasted.addAudioClip(std::make_unique<TKAudio>(pasted))->setIndex(7);
    Result<std::unique_ptr<TKAudio>> kept = source.clip->clone(pasted);
    ucommon().pastingScenes = false;
    ASSERT_TRUE(test::isOk(kept));
    EXPECT_EQ((*kept)->index(), 1);
    EXPECT_TRUE(fs::exists(source.owner.folder / "6s1.mp3"));
}

TEST(TKAudio, OldSoundIsTakenOver) {
    ClipOwner owner;
    TKSlide slide(owner);
    slide.setNumber(4);
    // In the clip format already: moved as it is.
    {
        TKAudio clip(slide);
        clip.setIndex(1);
        // The old sound is named by the scene number alone. The blocks can all reuse 4.mp3 because
        // each successful takeover removes it.
        test::writeToneClip(owner.folder / "4.mp3", 1.0);
        const auto bytes = test::readFile(owner.folder / "4.mp3");
        ASSERT_TRUE(test::isOk(clip.takeOverOldSound(owner.folder / "4.mp3")));
        EXPECT_FALSE(fs::exists(owner.folder / "4.mp3"));
        // Equal bytes show that the file was moved and not encoded a second time, which would cost
        // quality.
        EXPECT_EQ(test::readFile(owner.folder / "4s1.mp3"), bytes);
    }
    // Another form: converted, the source removed.
    {
        TKAudio clip(slide);
        clip.setIndex(2);
        const auto t = test::tone(500, 44100, 44100, 0.4);
        test::writeMp3(owner.folder / "4.mp3", test::interleave(t, t), 44100, 2, 128);
        std::string why;
        ASSERT_TRUE(test::isOk(clip.takeOverOldSound(owner.folder / "4.mp3")));
        EXPECT_FALSE(fs::exists(owner.folder / "4.mp3"));
        EXPECT_TRUE(audio_clip_detail::isClipFormat(owner.folder / "4s2.mp3"));
        test::checkWrittenClip(owner.folder / "4s2.mp3", "TKAudio.OldSoundIsTakenOver.mp3");
        const auto decoded = test::decodedClip(owner.folder / "4s2.mp3");
        // One second of stereo at 44,100 Hz becomes one second of mono at the clip rate, so the
        // sample count should be near kClipSampleRate, give or take the codec's padding.
        EXPECT_NEAR(double(decoded.size()), kClipSampleRate, test::kCodecSlack);
    }
    // Not a sound: the source stays, no clip file appears.
    {
        TKAudio clip(slide);
        clip.setIndex(3);
        test::writeFile(owner.folder / "4.mp3", {0xFF, 0xF3, 1, 2});
        std::string why;
        why = clip.takeOverOldSound(owner.folder / "4.mp3").message();
    EXPECT_FALSE(why.empty());
        EXPECT_TRUE(fs::exists(owner.folder / "4.mp3"));
        EXPECT_FALSE(fs::exists(owner.folder / "4s3.mp3"));
    }
}

// Cuts copy whole MPEG frames: each part takes as many frames as its
// budget of 735 samples a frame needs.
TEST(TKAudio, TrimCopiesFrames) {
    // How trimFrames reads its arguments: with cutMiddle the part between a and b goes, with
    // cutHead what lies before a goes, and with neither flag only the part before a stays. b
    // matters only for the middle cut.
    struct Case {
        const char* what;
        int32_t a, b;
        bool cutMiddle, cutHead;
    };
    for (const Case& c : {Case{"middle", 30, 60, true, false}, Case{"head", 31, 0, false, true},
                          Case{"tail", 45, 0, false, false}}) {
        SCOPED_TRACE(c.what);
        ClipScene scene;
        TKAudio& clip = *scene.clip;
        // Frame count, length and decoded samples are taken before the cut, since trimming
        // rewrites the file and moves the clip's end.
        const int64_t total = mp3Frames(scene.file());
        const int64_t length = clip.endFrame() - clip.startFrame();
        const auto before = test::decodedClip(scene.file());
        int64_t kept = 0;
        if (c.cutMiddle) {
            // For the middle cut from 30 to 60, the first part has a budget of 22,049 samples or
            // 39 MPEG frames, and the part left out 22,050, also 39. The remainder is capped by
            // what the file still holds, because rounding up can ask for more frames than exist.
            const int64_t first = framesFor(735 * c.a - 1);
            const int64_t cut = framesFor(735 * (c.b - c.a));
            kept = first + std::min(framesFor(735 * (length - c.b + 2)), total - first - cut);
        } else if (c.cutHead) {
            const int64_t cut = framesFor(735 * (c.a - 1));
            kept = std::min(framesFor(735 * (length - c.a + 2)), total - cut);
        } else {
            // For the tail cut at 45 the budget is 33,075 samples, giving 58 MPEG frames. That is
            // 33,408 samples, or a new duration of 1515 ms.
            kept = framesFor(735 * c.a);
        }

        ASSERT_TRUE(test::isOk(clip.trimFrames(c.a, c.b, c.cutMiddle, c.cutHead)));
        EXPECT_EQ(mp3Frames(scene.file()), kept);
        const auto after = test::decodedClip(scene.file());
        EXPECT_EQ(int64_t(after.size()), kept * kMp3Frame);
        // Still the tone at its level, away from the seams.
        EXPECT_NEAR(test::peakOf(after, 2000, 8000), test::peakOf(before, 2000, 8000), 800);
        // Cutting the head moves the start right by a, so the remaining sound keeps roughly its
        // place on the timeline. The other two cuts leave the start at 1.
        const int32_t start = c.cutHead ? 1 + c.a : 1;
        EXPECT_EQ(clip.startFrame(), start);
        EXPECT_EQ(clip.duration(), uint32_t(std::nearbyint(kept * kMp3Frame * 1000.0 / 22050)));
        EXPECT_EQ(clip.endFrame(), start + test::soundFrames(clip.duration()) - 1);
        EXPECT_TRUE(fs::is_regular_file(clip.getSpectrumFileName()));
        test::checkWrittenClip(scene.file(), std::string("TKAudio.Trim.") + c.what + ".mp3");
    }
}

TEST(TKAudio, InsertSilenceAddsSilentFrames) {
    // Silence is not rounded up the way copied sound is: 30 timeline frames are 22,050 samples or
    // 38.28 MPEG frames, and 38 go in, where framesFor would give 39. One timeline frame is 1.28
    // and gives 1.
    for (auto [count, silent] : {std::pair<int32_t, int64_t>{1, 1}, {30, 38}}) {
        SCOPED_TRACE(count);
        ClipScene scene;
        TKAudio& clip = *scene.clip;
        const int64_t total = mp3Frames(scene.file());
        const int64_t length = clip.endFrame() - clip.startFrame();
        const int32_t at = 10;
        // Ten timeline frames are 7350 samples, so 13 MPEG frames are copied ahead of the silence.
        // The tail is limited to the frames left in the file.
        const int64_t head = framesFor(735 * at);
        const int64_t tail = std::min(framesFor(735 * (length - at + 1)), total - head);
        const auto before = test::decodedClip(scene.file());

        RecordingWait wait;
        ASSERT_TRUE(test::isOk(clip.insertSilence(at, count, {&wait, {}})));
        EXPECT_EQ(wait.starts, 1);
        EXPECT_EQ(wait.finishes, 1);
        EXPECT_EQ(wait.last, 100);
        EXPECT_EQ(mp3Frames(scene.file()), head + silent + tail);
        const auto after = test::decodedClip(scene.file());
        ASSERT_EQ(int64_t(after.size()), (head + silent + tail) * kMp3Frame);
        // Silence where the frames went in (decoded one frame late, after
        // the ringing of the cut), the tone on both sides.
        if (silent > 2) {
            EXPECT_EQ(test::peakOf(after, (head + 2) * kMp3Frame, (head + silent) * kMp3Frame), 0);
        }
        const int tonePeak = test::peakOf(before, 2000, 6000);
        EXPECT_NEAR(test::peakOf(after, 2000, 6000), tonePeak, 800);
        // Four frames past the end of the silence, to let the decoder settle: (13 + 38 + 4) * 576
        // = 31,680 for the longer insertion.
        const size_t later = size_t(head + silent + 4) * kMp3Frame;
        EXPECT_NEAR(test::peakOf(after, later, later + 4000), tonePeak, 800);
        // The clip starts at frame 1, so its inclusive end equals its length in frames.
        EXPECT_EQ(clip.endFrame(), test::soundFrames(clip.duration()));
        test::checkWrittenClip(scene.file(),
                               "TKAudio.InsertSilence." + std::to_string(count) + ".mp3");
    }
}

TEST(TKAudio, AdjustVolumeScalesTheLevel) {
    // Louder than 32,700 is never asked for: the factor then stops there.
    for (auto [percent, level] :
         {std::pair<int, double>{50, 0.5}, {200, 0.3}, {65535, 0.3}, {300, 0.5}}) {
        SCOPED_TRACE(percent);
        ClipScene scene(2.0, level);
        const auto before = test::decodedClip(scene.file());
        const int loudest = test::peakOf(before, 0, before.size());
        // The limit is judged on the loudest sample of the whole sound. With a loudest sample of
        // 16,000, 300 per cent would ask for 48,000, so the factor becomes 32,700 / 16,000, about
        // 2.04, instead of 3.
        const double factor =
            int64_t(loudest) * percent / 100 > 32700 ? 32700.0 / loudest : percent / 100.0;
        RecordingWait wait;
        ASSERT_TRUE(test::isOk(scene.clip->adjustVolume(percent, {&wait, {}})));
        EXPECT_EQ(wait.starts, 1);
        EXPECT_EQ(wait.finishes, 1);
        EXPECT_EQ(wait.last, 100);
        const auto after = test::decodedClip(scene.file());
        EXPECT_GE(after.size(), before.size());
        EXPECT_LE(after.size(), before.size() + test::kCodecSlack);
        // Each encoding takes a few per cent off a tone's peak.
        const double expected = factor * test::peakOf(before, 4000, before.size() - 4000);
        EXPECT_NEAR(test::peakOf(after, 4000, after.size() - 4000), expected, 0.08 * expected);
        test::checkWrittenClip(scene.file(),
                               "TKAudio.AdjustVolume." + std::to_string(percent) + ".mp3");
    }
}

// A failed or cancelled edit says so and leaves the sound as it was.
TEST(TKAudio, FailedEditsKeepTheSound) {
    ClipScene scene(1.0);
    const auto bytes = test::readFile(scene.file());

    bool stop = true;
    const Status cancelled(ErrorKind::Cancelled, "The edit was cancelled.");
    // The callback asks to stop from its first call, and no wait window is passed, so the edit
    // also has to run without one. The whole status is compared, not just its failure.
    EXPECT_EQ(scene.clip->adjustVolume(50, {nullptr, [&] { return stop; }}), cancelled);
    EXPECT_EQ(scene.clip->insertSilence(3, 3, {nullptr, [&] { return stop; }}), cancelled);
    // Nothing would be left of the sound.
    const Status emptied = scene.clip->trimFrames(0, 0, false, false);
    EXPECT_FALSE(emptied);
    EXPECT_NE(emptied.kind(), ErrorKind::Cancelled);
    EXPECT_EQ(test::readFile(scene.file()), bytes);

    test::writeFile(scene.file(), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'm', 'p', '3'});
    const auto junk = test::readFile(scene.file());
    // Each failed edit must leave the clip's place on the timeline alone as well as the file, so
    // the end frame is checked along with the bytes.
    const int32_t end = scene.clip->endFrame();
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        const Status r = op == 0   ? scene.clip->adjustVolume(50, {})
                         : op == 1 ? scene.clip->insertSilence(1, 1, {})
                                   : scene.clip->trimFrames(5, 10, true, false);
        EXPECT_FALSE(r);
        EXPECT_NE(r.kind(), ErrorKind::Cancelled);
        EXPECT_NE(r.message(), "");
        EXPECT_EQ(test::readFile(scene.file()), junk);
        EXPECT_EQ(scene.clip->endFrame(), end);
    }
    fs::remove(scene.file());
    const Status gone = scene.clip->adjustVolume(50, {});
    EXPECT_FALSE(gone);
    EXPECT_NE(gone.kind(), ErrorKind::Cancelled);
    // An edit of a missing sound must not leave a new file at its name.
    EXPECT_FALSE(fs::exists(scene.file()));
}

// The project file carries the sound and peaks files of scene and event
// clips, and opening it brings them back.
TEST(TKAudio, ProjectFileCarriesClipFiles) {
    test::TempDir dir;
    auto project = test::makeProject(dir / "work", dir / "movie.psc");
    registerAudioClipKinds();
    // Undoes the registration through a destructor, so it also happens when an ASSERT leaves the
    // test early. The factories are shared by the whole process, and event clips go back to being
    // test::TestClip.
    struct Restore {
        ~Restore() {
            setSceneClipFactory({});
            defaultObjectRegistry().setEventClipFactory(
                [](TKBase&, int) -> std::unique_ptr<TKEventClip> {
                    return std::make_unique<test::TestClip>();
                });
        }
    } restore;

    TKSlide& slide = *project->addScene();
    auto* clip = static_cast<TKAudio*>(slide.addAudioClip(createSceneClip(slide)));
    clip->setIndex(1);
    test::writeToneClip(clip->getFileName(), 0.5);
    // Arbitrary bytes that no peaks calculation is meant to yield: getting the same ones back
    // shows that the file was carried in the project and not rebuilt from the sound.
    test::writeFile(clip->getSpectrumFileName(), {1, 2, 3});
    TKBase* zone = defaultObjectRegistry().createObject(kKindClickZone, slide).value_or(nullptr);
    ASSERT_NE(zone, nullptr);
    zone->setNumber(2);
    auto event = std::make_unique<TKAudioEvent>(*zone, 2);
    event->setIndex(1);
    test::writeToneClip(event->getFileName(), 0.5);
    test::writeFile(event->getSpectrumFileName(), {4, 5});
    // Taken before the event is moved into the zone's list, after which the local pointer is null.
    const std::string eventName = event->getShortFileName();
    zone->event(2).audioClips.push_back(std::move(event));
    ASSERT_TRUE(test::isOk(project->saveToFile()));

    // Opened with a different working folder, so whatever appears in work2 has come out of
    // movie.psc. The first project stays alive, which keeps clip and its files available for the
    // comparison.
    auto opened = test::makeProject(dir / "work2", dir / "movie.psc");
    ASSERT_TRUE(test::isOk(opened->loadFromFile()));
    const fs::path work2 = dir / "work2";
    EXPECT_EQ(test::readFile(work2 / clip->getShortFileName()),
              test::readFile(clip->getFileName()));
    EXPECT_EQ(test::readFile(work2 / (clip->getShortFileName() + "-spectrum")),
              (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(test::readFile(work2 / eventName), test::readFile(dir / "work" / eventName));
    EXPECT_EQ(test::readFile(work2 / (eventName + "-spectrum")), (std::vector<uint8_t>{4, 5}));
}

} // namespace
} // namespace sc
