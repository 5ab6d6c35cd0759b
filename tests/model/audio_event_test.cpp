// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/audio_event.h"

#include "audio_test_support.h"
#include "common/common_unit.h"
#include "common/typed_stream.h"
#include "model/object_base.h"
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ClipOwner;

// Scene 3 of a project whose interactive objects carry real event clips.
struct EventScene {
    // Members are built in the order they are declared, so the slide takes an owner that is
    // complete by then.
    EventScene() : slide(owner) {
        // createObject can make only registered kinds, and the tests below ask for kKindEdit, so
        // it is given a factory here that builds a TestInteractive of that kind.
        owner.registry.registerKind(kKindEdit, [](TKObjectScene& s) {
            return std::make_unique<test::TestInteractive>(s, kKindEdit);
        });
        // The scene number becomes the leading digit of the clip file names, as in "3c2s1.mp3", so
        // the expected names in the tests depend on it.
        slide.setNumber(3);
    }
    // Makes an object of the kind through the registry and gives it its number, which becomes part
    // of its clips' file names. A failed creation is turned into null and reported by the
    // expectation. The caller gets a plain pointer and must not delete it.
    TKBase* add(uint8_t kind, uint16_t number) {
        TKBase* object = owner.registry.createObject(kind, slide).value_or(nullptr);
        EXPECT_NE(object, nullptr);
        object->setNumber(number);
        return object;
    }
    // A clip of event `e` of the object, in its list, at index 1 with a tone
    // of `seconds`, placed from frame 1.
    TKAudioEvent* addClip(TKBase& object, int e, double seconds) {
        auto clip = std::make_unique<TKAudioEvent>(object, e);
        TKAudioEvent* raw = clip.get();
        // The order of the steps matters. The clip joins the event's list before it asks for its
        // next index, the index decides the file name, the sound must exist under that name before
        // the duration can be read from it, and the placement works out the end frame from that
        // duration.
        object.event(e).audioClips.push_back(std::move(clip));
        raw->assignNextIndex();
        test::writeToneClip(raw->getFileName(), seconds);
        EXPECT_TRUE(raw->updateDuration());
        raw->placeAtPlayhead();
        return raw;
    }

    // The owner must stay declared before the slide: the slide refers to it, and reverse
    // destruction then removes the slide while the owner and its temporary folder still exist.
    ClipOwner owner;
    TKSlide slide;
};

// A name is built from the scene number, a letter for the object's kind (c, b or e), the object's
// number, a letter for the event (s, e or h for 1, 2 and 3) and the clip's index. Object 2 of kind
// c with event 2 and index 4 in scene 3 gives "3c2e4.mp3". The peaks file adds "-spectrum" after
// the whole name, extension included.
TEST(TKAudioEvent, FileNames) {
    struct Case {
        uint8_t kind;
        uint16_t number;
        int event;
        uint16_t index;
        const char* name;
    };
    EventScene scene;
    for (const Case& c :
         {Case{kKindClickZone, 2, 1, 1, "3c2s1.mp3"}, Case{kKindClickZone, 2, 2, 4, "3c2e4.mp3"},
          Case{kKindClickZone, 2, 3, 1, "3c2h1.mp3"}, Case{kKindButton, 5, 1, 2, "3b5s2.mp3"},
          Case{kKindEdit, 7, 3, 3, "3e7h3.mp3"}}) {
        TKBase* object = scene.add(c.kind, c.number);
        // The clip is not put into the event's list. Its name follows from the object, the event
        // and the index set by hand, and no file has to exist for it.
        TKAudioEvent clip(*object, c.event);
        clip.setIndex(c.index);
        EXPECT_EQ(clip.getFileName(), scene.owner.folder / c.name);
        EXPECT_EQ(clip.getSpectrumFileName().filename(), std::string(c.name) + "-spectrum");
    }
}

TEST(TKAudioEvent, RecordHasSixteenBitFrames) {
    // The bytes that saving must produce whichever version was read: name, index, duration, start
    // frame and end frame, then a 32-bit timeline row and one more byte.
    Bytes current;
    current.str("Click").u16(2).u16(1500).u16(5).u16(50).i32(2).u8(0);
    for (int v : {59, 60, 110}) {
        SCOPED_TRACE("version " + std::to_string(v));
        Bytes b;
        b.str("Click").u16(2).u16(1500).u16(5).u16(50);
        // Records before version 60 end after the end frame. 59 and 60 test both sides of that
        // border, and 110 a later version.
        if (v >= 60)
            b.i32(2).u8(0);
        EventScene scene;
        TKAudioEvent clip(*scene.add(kKindClickZone, 1), 1);
        TKStream s = b.stream(v);
        ASSERT_TRUE(test::isOk(clip.loadFromStream(s, false)));
        // Nothing may be left over: a reader that skipped the two trailing fields, or expected
        // them in version 59, would fail here or in the load.
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_EQ(clip.name(), "Click");
        EXPECT_EQ(clip.index(), 2);
        EXPECT_EQ(clip.duration(), 1500u);
        EXPECT_EQ(clip.startFrame(), 5);
        EXPECT_EQ(clip.endFrame(), 50);
        // The version 59 record holds no row, so it is set here to make the saved bytes comparable
        // with the same expected record for the three versions.
        clip.setTimelineRow(2);
        TKStream out;
        ASSERT_TRUE(clip.saveToStream(out, false));
        EXPECT_EQ(out.bytes(), current.data);
    }
    // Frames beyond 16 bits cannot be kept.
    EventScene scene;
    TKAudioEvent clip(*scene.add(kKindClickZone, 1), 1);
    // Both ends are clamped to the range of an unsigned 16-bit number: -4 becomes 0 and 70000
    // becomes 65535, instead of wrapping round to 4464.
    clip.setFrames(-4, 70000);
    EXPECT_EQ(clip.startFrame(), 0);
    EXPECT_EQ(clip.endFrame(), 65535);
}

// The object's record carries its event clips; reading it back makes them
// again, with the whole duration from the sound file although the record
// keeps only its low 16 bits.
TEST(TKAudioEvent, ObjectRecordRoundTrip) {
    EventScene scene;
    TKBase* zone = scene.add(kKindClickZone, 2);
    TKAudioEvent* clip = scene.addClip(*zone, 2, 1.0);
    clip->setName("Wrong");
    // The one-second tone is replaced by 70 seconds of silence under the same name. That is about
    // 70000 ms, more than 16 bits hold, so a duration taken from the record alone would come back
    // as roughly 4464.
    test::writeMp3(clip->getFileName(), std::vector<int16_t>(test::clipSamples(70), 0),
                   kClipSampleRate, 1);
    ASSERT_TRUE(clip->updateDuration());
    const uint32_t whole = clip->duration();
    ASSERT_GT(whole, 65535u);

    TKStream s;
    ASSERT_TRUE(zone->saveToStream(s, false));
    // The second scene has the same owner and the same number 3, so the object read into it
    // resolves to the same clip file. With another number the clip would look for a sound that
    // does not exist.
    TKSlide other(scene.owner);
    other.setNumber(3);
    // Writing leaves the position at the end of the stream, so it must be put back before the
    // record can be read.
    s.setPosition(0);
    const TKObjectReadResult read = scene.owner.registry.readObject(s, other, false);
    ASSERT_EQ(read.status, TKObjectReadStatus::Object) << read.error;
    const auto& clips = read.object->event(2).audioClips;
    ASSERT_EQ(clips.size(), 1u);
    const auto* back = dynamic_cast<const TKAudioEvent*>(clips[0].get());
    ASSERT_NE(back, nullptr) << "the registry makes TKAudioEvent clips";
    EXPECT_EQ(back->name(), "Wrong");
    EXPECT_EQ(back->index(), 1);
    EXPECT_EQ(back->duration(), whole);
    EXPECT_EQ(back->eventNumber(), 2);
    EXPECT_EQ(back->getFileName(), scene.owner.folder / "3c2e1.mp3");
    EXPECT_TRUE(fs::is_regular_file(back->getSpectrumFileName()));
}

TEST(TKAudioEvent, SnapshotMovesFilesAndBack) {
    EventScene scene;
    TKBase* zone = scene.add(kKindClickZone, 2);
    TKAudioEvent clip(*zone, 1);
    clip.setIndex(1);
    // One byte each is enough, since a snapshot moves the files without decoding them. The
    // different values show which file ended up where.
    test::writeFile(scene.owner.folder / "3c2s1.mp3", {1});
    test::writeFile(scene.owner.folder / "3c2s1.mp3-spectrum", {2});
    TKStream s;
    // With true as the second argument, saving also moves the files: the sound becomes u1.sc, the
    // peaks become u2.sc, and the old name is free afterwards.
    ASSERT_TRUE(clip.saveToStream(s, true));
    EXPECT_FALSE(fs::exists(scene.owner.folder / "3c2s1.mp3"));
    EXPECT_EQ(test::readFile(scene.owner.folder / "u1.sc"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::readFile(scene.owner.folder / "u2.sc"), std::vector<uint8_t>{2});

    // This clip gets no index by hand. It takes it from the record, and that index leads to the
    // names to which the two files are moved back.
    TKAudioEvent back(*zone, 1);
    s.setPosition(0);
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, true)));
    EXPECT_EQ(test::readFile(scene.owner.folder / "3c2s1.mp3"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::readFile(scene.owner.folder / "3c2s1.mp3-spectrum"), std::vector<uint8_t>{2});
}

TEST(TKAudioEvent, PlacementFollowsTheShownEvent) {
    EventScene scene;
    TKBase* zone = scene.add(kKindClickZone, 1);
    zone->event(1).playhead = 12;
    zone->event(3).playhead = 40;
    auto clip = std::make_unique<TKAudioEvent>(*zone, 1);
    // 2000 ms at 30 frames a second cover 60 frames. The end frame is inclusive, so a start at 12
    // ends at 12 + 60 - 1 = 71.
    clip->setDuration(2000);
    TKAudioEvent* raw = clip.get();
    zone->event(1).audioClips.push_back(std::move(clip));
    raw->placeAtPlayhead();
    EXPECT_EQ(raw->startFrame(), 12);
    EXPECT_EQ(raw->endFrame(), 71);
    // While the object is being edited with event 3 shown, the playhead of event 3 counts,
    // although the clip belongs to event 1: start 40, end 40 + 60 - 1 = 99.
    test::ScopedEditState edit(scene.slide);
    scene.slide.setEventOwner(zone);
    scene.slide.setEventKind(3);
    raw->placeAtPlayhead();
    EXPECT_EQ(raw->startFrame(), 40);
    EXPECT_EQ(raw->endFrame(), 99);
}

TEST(TKAudioEvent, CloneOverwritesTheSoundButNotThePeaks) {
    EventScene scene;
    TKBase* zone = scene.add(kKindClickZone, 1);
    TKAudioEvent* clip = scene.addClip(*zone, 1, 0.5);
    clip->loadSpectrum();
    TKBase* button = scene.add(kKindButton, 4);
    // Files already lie under the name the copy will get. The clone must replace the sound but
    // leave the peaks as they are, which the bytes 1 and 2 make visible.
    test::writeFile(scene.owner.folder / "3b4s1.mp3", {1});
    test::writeFile(scene.owner.folder / "3b4s1.mp3-spectrum", {2});

    // The button's event 1 has no clips yet, so the copy gets index 1 and the name 3b4s1.mp3. It
    // belongs to the caller and joins the event's list only when it is pushed there below.
    auto copy = clip->clone(*button, 1);
    ASSERT_NE(copy, nullptr);
    auto* audio = dynamic_cast<TKAudioEvent*>(copy.get());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->getFileName(), scene.owner.folder / "3b4s1.mp3");
    EXPECT_EQ(test::readFile(audio->getFileName()), test::readFile(clip->getFileName()));
    EXPECT_EQ(test::readFile(audio->getSpectrumFileName()), std::vector<uint8_t>{2});
    EXPECT_EQ(audio->endFrame(), clip->endFrame());

    // Through the object's copy: the clip follows with the next index.
    button->event(1).audioClips.push_back(std::move(copy));
    // The first copy is in the list by now, so copying the event appends a second clip with index
    // 2 and leaves the first one in place.
    zone->copyEventTo(*button, 1);
    ASSERT_EQ(button->event(1).audioClips.size(), 2u);
    EXPECT_TRUE(fs::exists(scene.owner.folder / "3b4s2.mp3"));

    // Deleting the event's contents removes the files.
    button->deleteEventContents(1);
    EXPECT_FALSE(fs::exists(scene.owner.folder / "3b4s1.mp3"));
    EXPECT_FALSE(fs::exists(scene.owner.folder / "3b4s2.mp3"));
    EXPECT_FALSE(fs::exists(scene.owner.folder / "3b4s1.mp3-spectrum"));
    // A missing sound gives no copy.
    EXPECT_NE(clip->clone(*button, 2), nullptr);
    // The clone into event 2 just above worked, so the null result for event 3 comes from the
    // missing source file.
    fs::remove(clip->getFileName());
    EXPECT_EQ(clip->clone(*button, 3), nullptr);
}

// Cuts decode the clip, keep the samples outside the cut frames (735 a
// frame) and encode them again.
TEST(TKAudioEvent, TrimReencodes) {
    // For the middle cut, a and b bound the frames taken out. The head cut drops the first a
    // frames and the tail cut keeps the first a frames; both leave b unused.
    struct Case {
        const char* what;
        int32_t a, b;
        bool cutMiddle, cutHead;
    };
    for (const Case& c : {Case{"middle", 30, 60, true, false}, Case{"head", 31, 0, false, true},
                          Case{"tail", 45, 0, false, false}}) {
        SCOPED_TRACE(c.what);
        EventScene scene;
        TKBase* zone = scene.add(kKindClickZone, 2);
        TKAudioEvent* clip = scene.addClip(*zone, 1, 3.0);
        // The samples the clip covers on the timeline. For 90 frames that is 66150, of which the
        // middle cut keeps 22050 + 66150 - 44100 = 44100, the head cut 66150 - 22785 = 43365 and
        // the tail cut 33075.
        const int64_t n = (clip->endFrame() - clip->startFrame() + 1) * 735;
        const int64_t kept = c.cutMiddle ? 735 * c.a + n - 735 * c.b
                             : c.cutHead ? n - 735 * c.a
                                         : 735 * c.a;
        ASSERT_TRUE(test::isOk(clip->trimFrames(c.a, c.b, c.cutMiddle, c.cutHead)));
        const auto after = test::decodedClip(clip->getFileName());
        // Encoding may add samples but must not lose kept ones, so the lower bound is exact and
        // the upper one allows for the codec's slack.
        EXPECT_GE(int64_t(after.size()), kept);
        EXPECT_LE(int64_t(after.size()), kept + int64_t(test::kCodecSlack));
        // The tone was written at half of full scale, so the peak must stay near 16383, give or
        // take about 1638. A clip encoded as silence or at another level would pass the length
        // checks but not this one.
        EXPECT_NEAR(test::peakOf(after, 3000, 9000), 0.5 * 32767, 0.05 * 32767);
        // A head cut moves the start to the first kept frame, here 1 + 31 = 32, so the remaining
        // sound stays in its place on the timeline. The other two cuts leave the start at 1.
        const int32_t start = c.cutHead ? 1 + c.a : 1;
        EXPECT_EQ(clip->startFrame(), start);
        EXPECT_EQ(clip->endFrame(), start + test::soundFrames(clip->duration()) - 1);
        test::checkWrittenClip(clip->getFileName(),
                               std::string("TKAudioEvent.Trim.") + c.what + ".mp3");
    }

    // A clip whose sound cannot be decoded stays as it is.
    EventScene scene;
    TKAudioEvent clip(*scene.add(kKindClickZone, 2), 1);
    clip.setIndex(1);
    clip.setFrames(1, 90);
    test::writeFile(clip.getFileName(), {1, 2, 3});
    // The cut from 10 to 20 lies inside the clip's frames 1 to 90, so the refusal comes from the
    // three bytes that are no MP3 sound. Neither the file nor the frames may have changed by then.
    const Status trimmed = clip.trimFrames(10, 20, true, false);
    EXPECT_FALSE(trimmed);
    EXPECT_NE(trimmed.message(), "");
    EXPECT_EQ(test::readFile(clip.getFileName()), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(clip.endFrame(), 90);
}

} // namespace
} // namespace sc
