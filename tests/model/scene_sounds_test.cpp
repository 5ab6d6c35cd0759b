// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/scene_sounds.h"

#include "audio_test_support.h"
#include "common/byte_order.h"
#include "flash/audio_mixer.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "flash/swf_tag_code.h"
#include "model/cursor_motion.h"
#include "model/cursor_path.h"
#include "model/key_strokes_collection.h"
#include "model/object_base.h"
#include "model/object_speech.h"
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::ClipOwner;

// A balloon, note or text that speaks, with its speech timing set by hand.
class Speaker : public TKBase, public TKSpeechObject {
public:
    explicit Speaker(TKObjectScene& scene) : TKBase(scene) { setKind(kKindBalloon); }
    // The kind and number decide the speech file name, the frames decide when it plays. Zero
    // frames make the object silent, since hasSpeech() tests just that count.
    void set(uint8_t kind, uint16_t number, int32_t start, int32_t frames, int32_t pause) {
        setKind(kind);
        setNumber(number);
        m_start = start;
        m_frames = frames;
        m_pause = pause;
    }
    bool hasSpeech() const override { return m_frames > 0; }
    int32_t getSpeechStartFrame() const override { return m_start; }
    int32_t getSpeechFrameCount() const override { return m_frames; }
    int32_t getPauseFrame() const override { return m_pause; }
    // The first frame after the speech is compared with the pause. A start of 60 with 80 frames
    // reaches 140 and outlasts a pause at 100; 10 with 20 frames reaches 30 and ends before a
    // pause at 50.
    bool speechOutlastsPause() const override { return m_start + m_frames > m_pause; }

private:
    int32_t m_start = 0, m_frames = 0, m_pause = 0;
};

// A character with two speech clips.
class SpeakingCharacter : public TKSceneCharacter, public TKCharacterSoundSource {
public:
    bool isShown() const override { return true; }
    int32_t getLastFrame() const override { return 25; }
    fs::path getDataFileName() const override { return {}; }
    Status saveToFile() override { return {}; }
    Status loadFromFile() override { return {}; }
    Status saveForUndo() override { return {}; }
    Status loadForUndo() override { return {}; }
    // These frames count from the start of the scene. The exporter test expects them moved by its
    // offset of 300, so 5..25 turns into 305..325.
    std::vector<TKCharacterSound> characterSounds() const override {
        return {{"3ch1.mp3", 5, 25}, {"3ch2.mp3", 30, 31}};
    }
};

// The click belongs to the time of the last point. A lastTime of 50 gives points at 45 and 50;
// with 5 or less there is a single point at time 0, which is how the test gets a click at the very
// start.
void addMotion(TKCursors& cursors, uint8_t click, bool mute, double lastTime) {
    TKCursorGroup* g = cursors.addGroup();
    g->addPoint(10, 10, 1.0f, 0, lastTime > 5 ? lastTime - 5 : 0);
    if (lastTime > 5)
        g->addPoint(20, 20, 1.0f, 0, lastTime);
    g->setClickKind(click);
    g->setClickMute(mute);
}

TEST(SceneSounds, StepFramesOfKeyStrokes) {
    // Both end frames count, so 100..129 is 30 frames and three steps lie 10 apart. In 10..20
    // there are 11 frames for four steps, 2.75 each, and rounding down gives 10, 12, 15 and 18.
    EXPECT_EQ(keyStrokeStepFrames(100, 129, 3), (std::vector<int32_t>{100, 110, 120}));
    EXPECT_EQ(keyStrokeStepFrames(10, 20, 4), (std::vector<int32_t>{10, 12, 15, 18}));
    EXPECT_EQ(keyStrokeStepFrames(10, 20, 1), (std::vector<int32_t>{10}));
    EXPECT_TRUE(keyStrokeStepFrames(10, 20, 0).empty());
}

TEST(SceneSounds, SpeechFileNames) {
    // The name is the scene number, a letter for the kind of object, the object's own number and
    // the extension: balloon 2 of scene 3 is 3b2.mp3.
    EXPECT_EQ(speechFileName(3, kKindBalloon, 2), "3b2.mp3");
    EXPECT_EQ(speechFileName(3, kKindNote, 1), "3n1.mp3");
    EXPECT_EQ(speechFileName(12, kKindText, 40), "12t40.mp3");
    EXPECT_EQ(speechFileName(3, kKindShape, 1), "");
}

TEST(SceneSounds, EverySoundOfTheSceneGoesToTheSoundtrack) {
    // The factory is shared by the whole process and is used while the slide is being constructed.
    // It must therefore be set before the slide and can be reset right after it, so that slides of
    // later tests get no character.
    setSceneCharacterFactory([](TKSlide&) { return std::make_unique<SpeakingCharacter>(); });
    ClipOwner owner;
    TKSlide slide(owner);
    setSceneCharacterFactory({});
    slide.setNumber(3);
    slide.addAudioClip(std::make_unique<TKAudio>(slide))->setIndex(1);
    slide.audioItems()[0]->setFrames(10, 40);

    TKCursors& cursors = slide.cursors();
    addMotion(cursors, kClickDouble, false, 50); // 350..352 and 353..355
    addMotion(cursors, kClickSingle, true, 70);  // muted: nothing
    addMotion(cursors, kClickNone, false, 80);   // no click: nothing
    addMotion(cursors, kClickSingle, false, 0);  // at frame 0: frame 1

    TKKeyStrokeEx* key = slide.keystrokes().add();
    // Three steps over 30 frames start at 100, 110 and 120. With the offset of 300 they become key
    // sounds at 400, 410 and 420, four frames long each.
    key->setFrames(100, 129);
    for (int step = 1; step <= 3; ++step)
        key->images().push_back({"k" + std::to_string(step), 0, 0, 4, 4, step});

    // Speech outlasting its pause at 100 by 40 frames, one that ends in
    // time, and one outlasting an earlier pause.
    TKBase::construct<Speaker>(slide)->set(kKindBalloon, 2, 60, 80, 100);
    TKBase::construct<Speaker>(slide)->set(kKindText, 1, 10, 20, 50);
    // The speech would reach frame 60 but the pause is at 45, so it is cut there and 15 frames are
    // left to play during the pause. It has a later pause-free neighbour on purpose: only speech
    // that outlasts its pause adds to the pause list.
    TKBase::construct<Speaker>(slide)->set(kKindNote, 4, 20, 40, 45);
    TKBase::construct<Speaker>(slide)->set(kKindBalloon, 5, 20, 0, 45); // silent

    TKAudioExporter exporter;
    // A sound from before this scene has to stay first and unchanged, which shows that the scene's
    // sounds are appended.
    exporter.addSound("earlier.mp3", 1, 0, 10);
    TKScenePauseList pauses;
    // The offset is the number of frames before this scene. It is passed by reference and comes
    // back advanced by the scene's length, ready for the next scene.
    int32_t offset = 300;
    const int32_t length = slide.calcLength();
    addSoundsToExporter(slide, exporter, pauses, offset);

    // A record holds the name, first and last frame, and the frames that play on during a pause.
    // For 3b2.mp3 that is 300 + 60 = 360, cut at the pause 300 + 100 = 400, with 40 left over. The
    // order is fixed too: character, clips, clicks, keys, speech.
    const std::vector<TKAudioRecordEx> expected = {
        {"earlier.mp3", 1, 10, 0},          {"3ch1.mp3", 305, 325, 0},
        {"3ch2.mp3", 330, 331, 0},          {"3s1.mp3", 310, 340, 0},
        {kClickSoundName, 350, 352, 0},     {kClickSoundName, 353, 355, 0},
        {kClickSoundName, 301, 303, 0},     {kKeystrokeSoundName, 400, 403, 0},
        {kKeystrokeSoundName, 410, 413, 0}, {kKeystrokeSoundName, 420, 423, 0},
        {"3b2.mp3", 360, 400, 40},          {"3t1.mp3", 310, 330, 0},
        {"3n4.mp3", 320, 345, 15},
    };
    ASSERT_EQ(exporter.sounds().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(exporter.sounds()[i], expected[i]) << i << ": " << exporter.sounds()[i].name;
    // Pauses are in scene frames, without the offset of 300, and sorted by frame: 45 comes first
    // although the balloon pausing at 100 was created earlier.
    EXPECT_EQ(pauses, (TKScenePauseList{{45, 15}, {100, 40}}));
    EXPECT_EQ(offset, 300 + length);
    EXPECT_EQ(exporter.totalFrames(), offset);

    // Muted key strokes add no key clicks.
    slide.keystrokes().setMute(true);
    TKAudioExporter muted;
    TKScenePauseList more;
    int32_t at = 0;
    addSoundsToExporter(slide, muted, more, at);
    EXPECT_TRUE(
        std::none_of(muted.sounds().begin(), muted.sounds().end(),
                     [](const TKAudioRecordEx& r) { return r.name == kKeystrokeSoundName; }));
}

TEST(SceneSounds, MixerGetsTheClipsFromFrameTwo) {
    ClipOwner owner;
    TKSlide slide(owner);
    slide.setNumber(7);
    for (auto [index, start, end] :
         {std::tuple<uint16_t, int32_t, int32_t>{1, 1, 90}, {2, 100, 120}}) {
        TKSceneClip* clip = slide.addAudioClip(std::make_unique<TKAudio>(slide));
        clip->setIndex(index);
        clip->setFrames(start, end);
    }
    TKAudioMixer mixer;
    // Left over from an earlier use; preparing the mixer must drop it, or the count below would be
    // 3.
    mixer.addClip("stale.mp3", 1, 500);
    prepareAudioMixer(slide, mixer);
    EXPECT_EQ(mixer.folder(), owner.folder);
    ASSERT_EQ(mixer.getCount(), 2);
    // A clip that starts at frame 1 is moved as a whole to frame 2, so 1..90 becomes 2..91 and
    // keeps its length. The clip at 100 is not shifted.
    EXPECT_EQ(mixer.group(0).firstFrame, 2);
    EXPECT_EQ(mixer.group(0).lastFrame, 91);
    EXPECT_EQ(mixer.group(0).clips[0].fileName, "7s1.mp3");
    EXPECT_EQ(mixer.group(1).firstFrame, 100);
    EXPECT_EQ(mixer.group(1).lastFrame, 120);
}

// The MP3 frames of every SoundStreamBlock of a plain SWF file (sprites
// entered), in file order.
void collectStream(const std::vector<uint8_t>& b, size_t pos, size_t end,
                   std::vector<uint8_t>& mp3) {
    while (pos + 2 <= end) {
        // A tag header is 16 bits, little endian: the low six bits hold the length and the upper
        // ten the code. A length of 63 means that the real one follows in 32 bits.
        const uint16_t h = getLE<uint16_t>(b.data() + pos);
        size_t len = h & 63;
        pos += 2;
        if (len == 63) {
            len = getLE<uint32_t>(b.data() + pos);
            pos += 4;
        }
        // Keeps the copying below inside the buffer. A failed assertion only returns from this
        // call, so an enclosing sprite's loop would still go on.
        ASSERT_LE(pos + len, end);
        const uint16_t code = uint16_t(h >> 6);
        // A sprite's body starts with a two-byte id and a two-byte frame count, then holds tags of
        // its own. A stream block likewise has four bytes before its MP3 frames, and a block with
        // nothing after them is skipped.
        if (code == SwfTag::DefineSprite)
            collectStream(b, pos + 4, pos + len, mp3);
        else if (code == SwfTag::SoundStreamBlock && len > 4)
            mp3.insert(mp3.end(), b.begin() + std::ptrdiff_t(pos + 4),
                       b.begin() + std::ptrdiff_t(pos + len));
        pos += len;
    }
}

// Two overlapping clips of a scene are mixed into the one sound stream of
// the scene's sprite, which lasts from the first clip's start to the second
// one's end.
TEST(SceneSounds, OverlappingClipsStreamAsOneMix) {
    ClipOwner owner;
    TKSlide slide(owner);
    slide.setNumber(2);
    for (auto [index, at] : {std::pair<uint16_t, int32_t>{1, 1}, {2, 41}}) {
        auto* clip = static_cast<TKAudio*>(slide.addAudioClip(std::make_unique<TKAudio>(slide)));
        // The index is part of the file name, so it is set before the tone is written. The file in
        // turn must exist before updateDuration() measures it, and the duration must be known
        // before the clip is placed.
        clip->setIndex(index);
        test::writeToneClip(clip->getFileName(), 2.0, 0.3);
        ASSERT_TRUE(clip->updateDuration());
        slide.setCurrentFrame(at);
        clip->placeAtPlayhead();
    }
    const int32_t first = 2; // the clip from frame 1 plays from frame 2
    const int32_t last = slide.audioItems()[1]->endFrame();
    // Makes sure that the first clip is still playing when the second starts at 41; without an
    // overlap the single group and the doubled peak below would prove nothing.
    ASSERT_GT(slide.audioItems()[0]->endFrame(), 41);

    TKAudioMixer mixer;
    prepareAudioMixer(slide, mixer);
    ASSERT_EQ(mixer.getCount(), 1);

    TKMovie movie;
    movie.setVersion(10);
    movie.setFrameRate(30);
    movie.setSize(320, 240);
    auto sprite = std::make_unique<FDTSprite>(movie);
    // The mixer clears this flag once the stream's head has been written. It lives outside the
    // loop so that the head is written only once.
    bool headPending = true;
    const int32_t frames = slide.calcLength() + 2;
    for (int32_t f = 0; f < frames; ++f) {
        // The sound of a frame has to be written before its ShowFrame tag, which closes the frame.
        // The loop runs two frames past the scene's length.
        EXPECT_TRUE(mixer.writeFrame(movie, f, headPending, *sprite));
        sprite->addObject(std::make_unique<FCTShowFrame>());
    }
    EXPECT_FALSE(headPending);
    const uint16_t id = movie.addObject(std::move(sprite))->characterId();
    movie.placeCharacter(id, 1);
    movie.addObject(std::make_unique<FCTShowFrame>());
    const fs::path swf = owner.folder / "scene.swf";
    ASSERT_TRUE(test::isOk(movie.saveToFile(swf)));
    EXPECT_TRUE(movie.errors().empty());
    test::keepArtifact(swf, "SceneSounds.OverlappingClipsStreamAsOneMix.swf");

    const auto bytes = test::readFile(swf);
    ASSERT_GE(bytes.size(), 9u);
    ASSERT_EQ(bytes[0], 'F'); // written uncompressed
    // The frame rectangle has a five-bit field width followed by four fields of that width. At 14
    // bits that is 5 + 56 = 61 bits, rounded up to 8 bytes.
    const size_t rectBits = 5 + 4 * size_t(bytes[8] >> 3);
    std::vector<uint8_t> mp3;
    // The tags start after 8 header bytes, the rectangle, and 4 bytes of frame rate and frame
    // count; with an 8-byte rectangle that is position 20.
    collectStream(bytes, 8 + (rectBits + 7) / 8 + 4, bytes.size(), mp3);
    ASSERT_FALSE(mp3.empty());
    const fs::path stream = owner.folder / "stream.mp3";
    test::writeFile(stream, mp3);
    test::checkWrittenClip(stream, "SceneSounds.OverlappingClipsStreamAsOneMix.stream.mp3");

    const auto decoded = test::decodedClip(stream);
    // A movie frame is 735 samples here. The decoded length may differ by one frame from the span
    // between the first clip's start and the second's end.
    EXPECT_NEAR(double(decoded.size()), double(last - first + 1) * 735, 735);
    // Both tones where the clips overlap, one before.
    const int single = test::peakOf(decoded, 10 * 735, 30 * 735);
    EXPECT_NEAR(single, 0.3 * 32767, 0.1 * 0.3 * 32767);
    // The stream begins at scene frame 2, so the second clip enters at stream frame 39. Frames 10
    // to 30 hold one tone, 45 to 55 hold both, and mixing has to add them to about twice the
    // single peak.
    EXPECT_NEAR(test::peakOf(decoded, 45 * 735, 55 * 735), 2 * single, 0.15 * 2 * single);
}

} // namespace
} // namespace sc
