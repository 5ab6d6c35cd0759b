// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/audio_mixer.h"

#include "../recording/clip_fixtures.h"
#include "common/byte_order.h"
#include "flash/movie.h"
#include "flash/mp3_frames.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sound.h"
#include "flash/swf_sprite.h"
#include "flash/swf_tag_code.h"
#include "mp3_fixture.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Checks how sound clips placed on frame ranges become the MP3 stream of a movie sprite. A
// TKAudioMixer takes the clips and groups the overlapping ones; writeSprite asks it for one frame
// after the other, and soundOf sorts the resulting tags by frame. Some tests also save the movie,
// read its stream blocks back with a small tag reader and let mpg123 decode the joined frames.
// Clip ranges count frames from 1 and include both ends, while the tests' indexes count from 0, so
// clip frame 3 is index 2.
struct BuildMovie : TKMovie {
    BuildMovie() {
        setVersion(10);
        // At 30 frames a second, sound of 22,050 samples a second has 735 samples per movie frame,
        // the unit the tests count in.
        setFrameRate(30);
        setSize(320, 240);
    }
};

// What the frames of a sprite carry: per frame its sound blocks, and every
// stream head in order.
struct SpriteSound {
    // The pointers are borrowed from the sprite's tags, so the sprite must outlive them.
    std::vector<std::vector<const FDTSoundStreamBlock*>> blocksPerFrame;
    std::vector<const FDTSoundStreamHead2*> heads;
};

SpriteSound soundOf(const FDTSprite& sprite) {
    SpriteSound s;
    // Opens the list of the first frame. A frame tag closes the current list and opens the next,
    // which leaves one list too many at the end.
    s.blocksPerFrame.emplace_back();
    for (const auto& tag : sprite.objects()) {
        if (auto* b = dynamic_cast<const FDTSoundStreamBlock*>(tag.get()))
            s.blocksPerFrame.back().push_back(b);
        else if (auto* h = dynamic_cast<const FDTSoundStreamHead2*>(tag.get()))
            s.heads.push_back(h);
        else if (tag->isFrame())
            s.blocksPerFrame.emplace_back();
    }
    s.blocksPerFrame.pop_back(); // after the last ShowFrame
    return s;
}

// Writes `frames` frames of the mixer into a new sprite of the movie.
FDTSprite* writeSprite(TKAudioMixer& mixer, TKMovie& movie, int frames, bool headPending = true) {
    auto sprite = std::make_unique<FDTSprite>(movie);
    for (int f = 0; f < frames; ++f) {
        // Runs in rising frame order and before the frame's ShowFrame, so that the block belongs
        // to that frame. headPending is the same on each call, so after the first head the mixer
        // itself has to hold back further ones.
        mixer.writeFrame(movie, f, headPending, *sprite);
        sprite->addObject(std::make_unique<FCTShowFrame>());
    }
    return movie.addObject(std::move(sprite));
}

struct FileTag {
    uint16_t code;
    std::vector<uint8_t> body;
};

// Every tag of a plain SWF file, the tags of sprites in place of the sprite.
void walkTags(const std::vector<uint8_t>& b, size_t pos, size_t end, std::vector<FileTag>& out) {
    while (pos + 2 <= end) {
        // A tag header holds the code in its upper 10 bits and the length in its lower 6; a length
        // of 63 means that the real one follows in 32 bits.
        const uint16_t h = getLE<uint16_t>(b.data() + pos);
        size_t len = h & 63;
        pos += 2;
        if (len == 63) {
            len = getLE<uint32_t>(b.data() + pos);
            pos += 4;
        }
        // ASSERT needs a function that returns void, hence the result through `out`. It ends this
        // call alone: after a bad length inside a sprite the outer walk goes on.
        ASSERT_LE(pos + len, end);
        const uint16_t code = uint16_t(h >> 6);
        // A sprite's body opens with 2 bytes of id and 2 of frame count; its own tags follow.
        if (code == SwfTag::DefineSprite)
            walkTags(b, pos + 4, pos + len, out);
        else
            out.push_back(
                {code, {b.begin() + std::ptrdiff_t(pos), b.begin() + std::ptrdiff_t(pos + len)}});
        pos += len;
    }
}

std::vector<FileTag> tagsOfFile(const std::filesystem::path& file) {
    const auto b = test::readFile(file);
    EXPECT_GE(b.size(), 9u);
    EXPECT_EQ(b[0], 'F');
    // The frame rectangle starts at byte 8 with 5 bits that give the width of its four fields.
    // Fields of 14 bits make 5 + 56 = 61 bits, rounded up to 8 bytes; with 4 bytes of frame rate
    // and frame count after it, the tags then start at byte 20.
    const size_t rectBits = 5 + 4 * size_t(b[8] >> 3);
    std::vector<FileTag> out;
    walkTags(b, 8 + (rectBits + 7) / 8 + 4, b.size(), out);
    return out;
}

// The MP3 frames of every SoundStreamBlock of the file, joined.
std::vector<uint8_t> streamOfFile(const std::filesystem::path& file) {
    std::vector<uint8_t> mp3;
    for (const auto& t : tagsOfFile(file))
        if (t.code == SwfTag::SoundStreamBlock && t.body.size() > 4)
            mp3.insert(mp3.end(), t.body.begin() + 4, t.body.end());
    return mp3;
}

// Decodes through the outside decoder: the samples it writes to stdout.
std::vector<int16_t> decodeOutside(const std::filesystem::path& mp3) {
    const auto r =
        test::runTool("mpg123", {"-q", "-s", QString::fromStdString(mp3.string())}, 60000);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return test::samplesOf(r.out);
}

// The MP3 bytes a block carries (after its header, sample count and seek).
std::string mp3BytesOf(const FDTSoundStreamBlock& block) {
    FSWFStream s;
    const_cast<FDTSoundStreamBlock&>(block).writeToStream(s);
    const auto bytes = s.toBytes();
    const size_t header = (getLE<uint16_t>(bytes.data()) & 63) == 63 ? 6 : 2;
    return std::string(bytes.begin() + std::ptrdiff_t(header + 4), bytes.end());
}

} // namespace

TEST(TKAudioMixer, Grouping) {
    struct Range {
        int32_t first, last, clips;
        bool operator==(const Range&) const = default;
    };
    // Both ends of a range count, so 10-20 and 21-30 stay apart while 10-20 and 20-30 join. A join
    // can widen a group into another: 4-11 turns 1-5 into 1-11, which then reaches 10-15 and ends
    // as 1-15 with 3 clips. In the last case the groups keep the order in which they were added
    // and are not sorted by frame.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> clips;
        std::vector<Range> groups;
    } cases[] = {
        {"apart", {{10, 20}, {21, 30}}, {{10, 20, 1}, {21, 30, 1}}},
        {"touching", {{10, 20}, {20, 30}}, {{10, 30, 2}}},
        {"inside", {{10, 40}, {15, 20}}, {{10, 40, 2}}},
        {"widened group takes the one it reaches", {{1, 5}, {10, 15}, {4, 11}}, {{1, 15, 3}}},
        {"merge across several", {{1, 5}, {10, 15}, {20, 25}, {4, 22}}, {{1, 25, 4}}},
        {"gaps stay", {{20, 30}, {1, 5}, {6, 19}}, {{20, 30, 1}, {1, 5, 1}, {6, 19, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKAudioMixer mixer;
        for (auto [first, last] : c.clips)
            EXPECT_TRUE(mixer.addClip("a.mp3", first, last));
        std::vector<Range> got;
        for (int i = 0; i < mixer.getCount(); ++i)
            got.push_back(
                {mixer.group(i).firstFrame, mixer.group(i).lastFrame, mixer.group(i).clipCount()});
        EXPECT_EQ(got, c.groups);
    }

    TKAudioMixer mixer;
    // A range must start at frame 1 or later and must not end before it starts, and the name must
    // be a plain file name. A refused clip leaves no group behind.
    EXPECT_FALSE(mixer.addClip("a.mp3", 0, 5));
    EXPECT_FALSE(mixer.addClip("a.mp3", 6, 5));
    for (const char* name : {"", "..", "../a.mp3", "sub/a.mp3", "/tmp/a.mp3"})
        EXPECT_FALSE(mixer.addClip(name, 1, 5)) << name;
    EXPECT_EQ(mixer.getCount(), 0);
    mixer.addClip("a.mp3", 1, 5);
    mixer.clear();
    EXPECT_EQ(mixer.getCount(), 0);
}

// A lone clip's frames go into the blocks as they are, 735 samples of them
// per frame, from its first frame to its last.
TEST(TKAudioMixer, SingleClipStreamsItsFrames) {
    test::TempDir dir;
    const auto clip = test::mp3Clip(20);
    test::writeFile(dir / "voice.mp3", clip);
    TKAudioMixer mixer;
    mixer.setFolder(dir.path());
    ASSERT_TRUE(mixer.addClip("voice.mp3", 3, 12));

    BuildMovie movie;
    auto* sprite = writeSprite(mixer, movie, 15);
    EXPECT_TRUE(movie.errors().empty());
    const auto s = soundOf(*sprite);
    ASSERT_EQ(s.heads.size(), 1u);
    EXPECT_EQ(s.heads[0]->rateCode(), 2);
    EXPECT_FALSE(s.heads[0]->stereo());
    EXPECT_EQ(s.heads[0]->sampleCount(), 735);

    std::vector<int> perFrame, seeks;
    std::string joined;
    for (const auto& blocks : s.blocksPerFrame) {
        ASSERT_LE(blocks.size(), 1u);
        perFrame.push_back(blocks.empty() ? 0 : int(blocks[0]->frameCount()));
        if (!blocks.empty()) {
            seeks.push_back(blocks[0]->seekSamples());
            EXPECT_EQ(blocks[0]->samplesPerMp3Frame(), 576);
            joined += mp3BytesOf(*blocks[0]);
        }
    }
    // After block n, counted from 0, as many MP3 frames are out as fit whole into 735 x (n + 1)
    // samples. The fourth block gets two: 4 x 735 = 2,940 passes 5 x 576 = 2,880, and three frames
    // went before. Ten movie frames are 7,350 samples, so 12 MP3 frames go out.
    EXPECT_EQ(perFrame, (std::vector<int>{0, 0, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 0, 0, 0}));
    // The seek is the place within an MP3 frame where the movie frame starts, 735 x n modulo 576:
    // 159 for the second block and 2,940 - 2,880 = 60 for the fifth.
    EXPECT_EQ(seeks, (std::vector<int>{0, 159, 318, 477, 60, 219, 378, 537, 120, 279}));
    EXPECT_EQ(joined, std::string(clip.begin(), clip.begin() + 12 * 208));

    movie.placeCharacter(sprite->characterId(), 1);
    movie.addObject(std::make_unique<FCTShowFrame>());
    ASSERT_TRUE(test::isOk(movie.saveToFile(dir / "single.swf")));
    test::expectOutsideParserAccepts(dir / "single.swf");
}

// Overlapping clips are decoded, mixed and encoded again; the movie's stream
// decodes to the group's length and the summed loudness.
TEST(TKAudioMixer, MixedStreamDecodes) {
    test::TempDir dir;
    const int rate = 22050;
    test::writeMp3(dir / "a.mp3", test::tone(440, rate, rate, 0.3), rate, 1);
    test::writeMp3(dir / "b.mp3", test::tone(440, rate, rate, 0.3), rate, 1);
    TKAudioMixer mixer;
    mixer.setFolder(dir.path());
    ASSERT_TRUE(mixer.addClip("a.mp3", 2, 31));
    ASSERT_TRUE(mixer.addClip("b.mp3", 17, 46)); // 0.5 s later
    ASSERT_EQ(mixer.getCount(), 1);

    BuildMovie movie;
    auto* sprite = writeSprite(mixer, movie, 50);
    EXPECT_TRUE(movie.errors().empty()) << movie.errors()[0];
    const auto s = soundOf(*sprite);
    ASSERT_EQ(s.heads.size(), 1u);
    EXPECT_EQ(s.heads[0]->rateCode(), 2);
    EXPECT_FALSE(s.heads[0]->stereo());
    EXPECT_EQ(s.heads[0]->sampleCount(), 735);
    for (size_t f = 0; f < s.blocksPerFrame.size(); ++f) {
        EXPECT_LE(s.blocksPerFrame[f].size(), 1u) << f;
        if (f == 0 || f > 45) {
            EXPECT_TRUE(s.blocksPerFrame[f].empty()) << f;
        }
    }

    movie.placeCharacter(sprite->characterId(), 1);
    movie.addObject(std::make_unique<FCTShowFrame>());
    ASSERT_TRUE(test::isOk(movie.saveToFile(dir / "mixed.swf")));
    test::expectOutsideParserAccepts(dir / "mixed.swf");

    const auto stream = streamOfFile(dir / "mixed.swf");
    test::writeFile(dir / "stream.mp3", stream);
    test::keepArtifact(dir / "stream.mp3", "TKAudioMixer.MixedStreamDecodes.stream.mp3");
    const auto decoded = decodeOutside(dir / "stream.mp3");
    const double expected = 45 * 735; // frames 2 .. 46
    // Whole MP3 frames of 576 samples cannot add up to exactly 33,075, so one movie frame of play
    // is allowed.
    EXPECT_NEAR(double(decoded.size()), expected, 735);
    // Where both tones play the peak is their sum; before, one tone alone.
    const int single = int(0.3 * 32767);
    // Decoded frame 0 is clip frame 2, so the second clip comes in at 15 x 735. The half second
    // between them is 220 full periods of 440 Hz: the tones meet in phase and the peak doubles
    // from 9,830 to 19,660. Both windows keep clear of the entry, and the tenth allows for lossy
    // coding.
    EXPECT_NEAR(test::peakOf(decoded, 16 * 735, 22 * 735), 2 * single, 0.1 * 2 * single);
    EXPECT_NEAR(test::peakOf(decoded, 3 * 735, 13 * 735), single, 0.1 * single);
}

// The mix itself: its length, each clip at its offset, sums clamped at
// +-32,700, stereo and other rates converted, nothing past the end.
TEST(TKAudioMixer, MixBuffer) {
    test::TempDir dir;
    const int rate = 22050;
    test::writeMp3(dir / "loud.mp3", test::tone(300, rate, rate, 0.9), rate, 1);
    const auto tone = test::tone(500, 44100, 44100, 0.4);
    test::writeMp3(dir / "stereo44.mp3", test::interleave(tone, tone), 44100, 2, 128);

    TKAudioMixer mixer;
    mixer.setFolder(dir.path());
    mixer.addClip("loud.mp3", 1, 30);
    mixer.addClip("loud.mp3", 1, 30);
    mixer.addClip("stereo44.mp3", 100, 130);
    mixer.addClip("missing.mp3", 120, 125);
    mixer.addClip("loud.mp3", 200, 210); // a 30-frame clip on 11 frames
    ASSERT_EQ(mixer.getCount(), 3);

    std::vector<std::string> errors;
    auto both = mixer.mixGroup(0, rate, errors);
    ASSERT_TRUE(both);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(both->size(), 22050u);
    // Two equal tones of 0.9 add up to about 59,000, far past 16 bits; the sum has to stop at the
    // limit and not wrap.
    EXPECT_EQ(*std::max_element(both->begin(), both->end()), 32700);
    EXPECT_EQ(*std::min_element(both->begin(), both->end()), -32700);

    auto converted = mixer.mixGroup(1, rate, errors);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->size(), size_t(31 * 735));
    // The missing clip costs one message, but the rest of its group is still mixed.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("missing.mp3"), std::string::npos);
    EXPECT_NEAR(test::measureFrequency(*converted, rate, 4000, 20000), 500, 2);
    // Both channels carry the same tone, so adding them up would peak near 0.8; the mono mix has
    // to keep the level of one channel.
    EXPECT_NEAR(test::peakOf(*converted, 4000, 20000), 0.4 * 32767, 0.1 * 0.4 * 32767);

    errors.clear();
    auto cut = mixer.mixGroup(2, rate, errors);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), size_t(11 * 735));
    // The range ends at 8,085 samples, well inside the clip's 22,050. The last 85 still hold a
    // full period of 300 Hz (73.5 samples), so a tone that plays on up to the cut shows a high
    // peak there.
    EXPECT_GT(test::peakOf(*cut, 8000, cut->size()), 20000);

    // The second clip starts 10 frames in: until then the mix is the first
    // clip alone.
    TKAudioMixer offset;
    offset.setFolder(dir.path());
    offset.addClip("loud.mp3", 5, 34);
    offset.addClip("loud.mp3", 15, 44);
    TKAudioMixer alone;
    alone.setFolder(dir.path());
    alone.addClip("loud.mp3", 5, 34);
    auto mixed = offset.mixGroup(0, rate, errors);
    auto single = alone.mixGroup(0, rate, errors);
    ASSERT_TRUE(mixed && single);
    ASSERT_EQ(mixed->size(), size_t(40 * 735));
    EXPECT_TRUE(std::equal(single->begin(), single->begin() + 7350, mixed->begin()));
    EXPECT_FALSE(std::equal(single->begin() + 7350, single->begin() + 8000, mixed->begin() + 7350));
}

// A later group in another format is converted to the format of the head
// the first group wrote; the sprite keeps one head.
TEST(TKAudioMixer, LaterGroupFollowsTheHead) {
    test::TempDir dir;
    test::writeMp3(dir / "voice.mp3", test::tone(440, 22050, 22050, 0.3), 22050, 1);
    const auto tone = test::tone(440, 44100, 44100, 0.3);
    test::writeMp3(dir / "music.mp3", test::interleave(tone, tone), 44100, 2, 128);
    TKAudioMixer mixer;
    mixer.setFolder(dir.path());
    mixer.addClip("voice.mp3", 2, 20);
    mixer.addClip("music.mp3", 25, 40);
    mixer.addClip("missing.mp3", 45, 50);

    BuildMovie movie;
    auto* sprite = writeSprite(mixer, movie, 52);
    // The missing clip is reported once, not for each of the six frames it spans.
    ASSERT_EQ(movie.errors().size(), 1u);
    EXPECT_NE(movie.errors()[0].find("missing.mp3"), std::string::npos);
    const auto s = soundOf(*sprite);
    ASSERT_EQ(s.heads.size(), 1u);
    EXPECT_EQ(s.heads[0]->rateCode(), 2);
    EXPECT_FALSE(s.heads[0]->stereo());
    int laterFrames = 0;
    for (size_t f = 0; f < s.blocksPerFrame.size(); ++f) {
        ASSERT_LE(s.blocksPerFrame[f].size(), 1u);
        // Indexes 20 to 23 are the gap between voice and music, and from 44 on there is just the
        // missing clip.
        if (f >= 44 || (f >= 20 && f < 24)) {
            EXPECT_TRUE(s.blocksPerFrame[f].empty()) << f;
        }
        for (const auto* block : s.blocksPerFrame[f]) {
            EXPECT_EQ(block->samplesPerMp3Frame(), 576);
            const std::string bytes = mp3BytesOf(*block);
            // The first byte is the highest of the header word. char may be signed, so without
            // uint8_t a byte such as 0xFF would spread ones over the whole word.
            auto h = decodeMp3FrameHeader(uint32_t(uint8_t(bytes[0])) << 24 |
                                          uint32_t(uint8_t(bytes[1])) << 16 |
                                          uint32_t(uint8_t(bytes[2])) << 8 | uint8_t(bytes[3]));
            ASSERT_TRUE(h);
            EXPECT_EQ(h->sampleRate, 22050);
            EXPECT_FALSE(h->stereo());
            if (f >= 24)
                laterFrames += int(block->frameCount());
        }
    }
    // The music fills 16 movie frames, which is 11,760 samples or 20.4 MP3 frames; the count of
    // whole frames may be off by one.
    EXPECT_NEAR(laterFrames * 576, 16 * 735, 576);

    movie.placeCharacter(sprite->characterId(), 1);
    movie.addObject(std::make_unique<FCTShowFrame>());
    ASSERT_TRUE(test::isOk(movie.saveToFile(dir / "follow.swf")));
    test::expectOutsideParserAccepts(dir / "follow.swf");
    test::writeFile(dir / "stream.mp3", streamOfFile(dir / "follow.swf"));
    EXPECT_NEAR(double(decodeOutside(dir / "stream.mp3").size()), (19 + 16) * 735, 2 * 576);
}

TEST(TKAudioMixer, HeadAlreadyWritten) {
    test::TempDir dir;
    test::writeFile(dir / "a.mp3", test::mp3Clip(10));
    TKAudioMixer mixer;
    mixer.setFolder(dir.path());
    mixer.addClip("a.mp3", 1, 5);
    BuildMovie movie;
    auto* sprite = writeSprite(mixer, movie, 6, false);
    const auto s = soundOf(*sprite);
    // Told that no head is pending, the mixer writes none, yet the blocks still come.
    EXPECT_TRUE(s.heads.empty());
    EXPECT_EQ(s.blocksPerFrame[0].size(), 1u);
}
