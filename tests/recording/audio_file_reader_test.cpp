// SPDX-License-Identifier: GPL-3.0-or-later
#include "clip_fixtures.h"
#include "recording/audio_file_reader.h"
#include "status_assert.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// The reader's code of an open: 0 when it succeeds.
int openCode(KBaseAudioFile& file, const std::filesystem::path& path) {
    // The path is opened before code() is read, so the value belongs to this attempt even when the
    // same reader was used for earlier files.
    return file.open(path) ? 0 : file.code();
}

// Reads from the reader's current position until read() returns false, so after a seek it returns
// just the rest of the data.
std::vector<uint8_t> readAll(KBaseAudioFile& f, size_t chunk) {
    std::vector<uint8_t> out;
    // A canary after the requested size catches a reader that writes more.
    std::vector<uint8_t> buf(chunk + 64, 0xAB);
    for (;;) {
        // The size is both request and result: read() overwrites it with the bytes delivered. It
        // is set again in each round, or one short read would shrink all later ones.
        size_t size = chunk;
        if (!f.read(buf.data(), size))
            break;
        EXPECT_LE(size, chunk);
        for (size_t i = chunk; i < buf.size(); ++i)
            EXPECT_EQ(buf[i], 0xAB) << "written past the requested size";
        out.insert(out.end(), buf.begin(), buf.begin() + size);
    }
    return out;
}

// Builds the six-byte header, marker then sample rate with the low byte first, and appends the
// samples. A rate of 16000 (0x3E80) is written as 0x80, 0x3E.
std::vector<uint8_t> rawFile(uint16_t rate, const std::vector<int16_t>& s) {
    std::vector<uint8_t> b = {'A', 'E', 'R', 'F', uint8_t(rate), uint8_t(rate >> 8)};
    const auto pcm = test::pcm16(s);
    b.insert(b.end(), pcm.begin(), pcm.end());
    return b;
}

} // namespace

TEST(KWavPcmAudioFile, GivesTheDataChunkAndItsFormat) {
    test::TempDir dir;
    const auto l = test::tone(440, 44100, 5000), r = test::tone(660, 44100, 5000);
    const auto pcm = test::pcm16(test::interleave(l, r));
    // The LIST chunk stands between format and data, so the reader must step over a chunk it does
    // not use, and one of odd length, to reach the samples.
    test::writeFile(dir / "a.wav", test::riffWave({{"fmt ", test::fmtBody(2, 44100, 16)},
                                                   {"LIST", {1, 2, 3}},
                                                   {"data", pcm}}));
    KWavPcmAudioFile f;
    ASSERT_EQ(openCode(f, dir / "a.wav"), 0);
    EXPECT_EQ(f.getFormat().channels, 2);
    EXPECT_EQ(f.getFormat().samplesPerSec, 44100u);
    EXPECT_EQ(f.getFormat().bitsPerSample, 16);
    EXPECT_EQ(f.getFormat().formatTag, 0); // only channels, rate and bits are filled
    EXPECT_EQ(f.blockSize(), 0);
    EXPECT_EQ(f.dataSize(), int64_t(pcm.size()));
    EXPECT_EQ(readAll(f, 1000), pcm);
    EXPECT_EQ(f.getPosition(), int64_t(pcm.size()));
    // Positions fall on whole sample frames (4 bytes here).
    f.seek(1002);
    // 1002 div 4 is 250 whole frames, and 250 × 4 gives 1000.
    EXPECT_EQ(f.getPosition(), 1000);
    f.seek(f.dataSize() + 2); // ignored
    EXPECT_EQ(f.getPosition(), 1000);
    // Seven bytes hold just one whole frame of 4, so read() lowers the size to 4 instead of
    // splitting the second frame.
    size_t size = 7;
    uint8_t buf[8];
    ASSERT_TRUE(f.read(buf, size));
    EXPECT_EQ(size, 4u);
    // Comparing from byte 1000 shows that the seek moved the data and not only the reported
    // position.
    EXPECT_TRUE(std::equal(buf, buf + 4, pcm.begin() + 1000));
}

TEST(KWavPcmAudioFile, OpenCodesOfDamagedFiles) {
    test::TempDir dir;
    KWavPcmAudioFile f;
    EXPECT_EQ(openCode(f, dir / "missing.wav"), -1);
    // A bare RIFF/WAVE header without a chunk: the format is missed first, which gives -3. With a
    // format but no data chunk the code is -8.
    test::writeFile(dir / "x.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_EQ(openCode(f, dir / "x.wav"), -3);
    test::writeFile(dir / "x.wav", test::riffWave({{"fmt ", test::fmtBody(1, 22050, 16)}}));
    EXPECT_EQ(openCode(f, dir / "x.wav"), -8);
    // A chunk size near 4 GiB must not be trusted.
    auto huge = test::riffWave({{"fmt ", test::fmtBody(1, 22050, 16)}, {"data", {0, 0}}});
    // The two-byte data body ends the file, so its length field is the four bytes before it, low
    // byte first. They become 0xFFFFFFF0, or 4294967280.
    huge[huge.size() - 6] = 0xF0;
    huge[huge.size() - 5] = 0xFF;
    huge[huge.size() - 4] = 0xFF;
    huge[huge.size() - 3] = 0xFF;
    test::writeFile(dir / "x.wav", huge);
    EXPECT_EQ(openCode(f, dir / "x.wav"), -8);
}

TEST(KRawAudioFile, ReadsSamplesAfterTheHeader) {
    test::TempDir dir;
    const auto s = test::tone(300, 16000, 3001);
    auto bytes = rawFile(16000, s);
    bytes.push_back(0x55); // a trailing odd byte is no sample
    test::writeFile(dir / "a.raw", bytes);
    KRawAudioFile f;
    ASSERT_EQ(openCode(f, dir / "a.raw"), 0);
    EXPECT_EQ(f.getFormat().channels, 1);
    EXPECT_EQ(f.getFormat().samplesPerSec, 16000u);
    EXPECT_EQ(f.getFormat().bitsPerSample, 16);
    EXPECT_EQ(f.blockSize(), 8192);
    // 3001 samples × 2 bytes. Neither the six header bytes nor the odd byte at the end counts.
    EXPECT_EQ(f.dataSize(), 6002);
    // An odd request size checks that samples still join up across reads, with no byte lost or
    // doubled.
    EXPECT_EQ(readAll(f, 999), test::pcm16(s));
    f.seek(101);
    EXPECT_EQ(f.getPosition(), 100);
    f.seek(7000); // beyond the data: ignored
    EXPECT_EQ(f.getPosition(), 100);
}

TEST(KRawAudioFile, RefusesOtherFiles) {
    test::TempDir dir;
    // Each input breaks one condition: the marker (its rate bytes are a valid 22050), the header
    // length, or a rate above zero. All of them must end in the same code and text.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"other marker", {'R', 'I', 'F', 'F', 0x22, 0x56, 0, 0}},
                 {"short", {'A', 'E', 'R'}},
                 {"rate 0", rawFile(0, {1, 2, 3})}};
    for (const auto& c : cases) {
        test::writeFile(dir / "x.raw", c.bytes);
        KRawAudioFile f;
        const Status refused = f.open(dir / "x.raw");
        EXPECT_EQ(f.code(), -2) << c.name;
        EXPECT_EQ(refused.message(), "Corrupted file or wrong file format") << c.name;
    }
    KRawAudioFile f;
    const Status missing = f.open(dir / "none.raw");
    EXPECT_EQ(f.code(), -1);
    EXPECT_EQ(missing.kind(), ErrorKind::Missing);
    EXPECT_FALSE(missing.message().empty());
}

TEST(KMp3LameAudioFile, StereoClipPlaysAsMonoAndHonoursTheReadSize) {
    test::TempDir dir;
    // Both channels carry the same 400 Hz tone at different strengths, so the mono mix is still
    // one clean tone, with an expected peak of 12287.
    const auto l = test::tone(400, 22050, 22050), r = test::tone(400, 22050, 22050, 0.25);
    test::writeMp3(dir / "s.mp3", test::interleave(l, r), 22050, 2, 96);
    KMp3LameAudioFile f;
    ASSERT_TRUE(test::isOk(f.open(dir / "s.mp3")));
    EXPECT_EQ(f.getFormat().channels, 1);
    EXPECT_EQ(f.getFormat().samplesPerSec, 22050u);
    EXPECT_EQ(f.getFormat().bitsPerSample, 16);
    EXPECT_EQ(f.blockSize(), 4608);
    // Small reads force the reader to keep the rest of a decoded frame between calls. The sum must
    // still equal dataSize().
    const auto bytes = readAll(f, 100); // far less than one frame
    EXPECT_EQ(int64_t(bytes.size()), f.dataSize());
    EXPECT_EQ(f.getPosition(), f.dataSize());
    const auto mono = test::samplesOf(std::string(bytes.begin(), bytes.end()));
    EXPECT_NEAR(test::measureFrequency(mono, 22050, 3000, 20000), 400.0, 1.0);
    // Half of full and half of quarter amplitude.
    EXPECT_NEAR(test::peakOf(mono, 3000, 20000), int(32767 * (0.5 + 0.25) / 2), 800);

    f.seek(20000);
    EXPECT_EQ(f.getPosition(), 20000);
    EXPECT_EQ(int64_t(readAll(f, 4608).size()), f.dataSize() - 20000);
    f.close();
    size_t size = 10;
    uint8_t b[10];
    EXPECT_FALSE(f.read(b, size));
}

TEST(KMp3LameAudioFile, FailureIsMinusOneWithAText) {
    test::TempDir dir;
    // Zero bytes hold no MPEG frame sync, which needs eleven set bits, so no frame can be found.
    test::writeFile(dir / "x.mp3", std::vector<uint8_t>(4000, 0));
    KMp3LameAudioFile f;
    const Status refused = f.open(dir / "x.mp3");
    EXPECT_EQ(f.code(), -1);
    EXPECT_FALSE(refused.message().empty());
    EXPECT_EQ(openCode(f, dir / "missing.mp3"), -1);
}
