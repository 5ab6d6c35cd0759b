// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/sound_recorder.h"

#include "platform/audio_inputs.h"

#include "recording/recording_files.h"
#include "recording/recording_recovery.h"
#include "recording/wave_file.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace sc {
namespace {

using test::TempDir;

// A capture whose blocks the test delivers.
class FakeCapture final : public AudioCapture {
public:
    FakeCapture(int rate, int channels) : m_rate(rate), m_channels(channels) {}
    Status start(const AudioCaptureSource& source, Callback callback) override {
        m_source = source;
        m_callback = std::move(callback);
        return m_startOk ? Status() : Status(ErrorKind::Failed, "no device");
    }
    void stop() override { m_callback = nullptr; }
    bool isActive() const override { return bool(m_callback); }
    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    std::string backendName() const override { return "fake"; }

    void deliver(const std::vector<int16_t>& samples, int64_t timeUs) {
        AudioCaptureBlock b;
        b.samples = samples.data();
        b.frames = samples.size() / size_t(m_channels);
        b.timeUs = timeUs;
        if (m_callback)
            m_callback(b);
    }
    AudioCaptureSource m_source;
    bool m_startOk = true;

private:
    int m_rate, m_channels;
    Callback m_callback;
};

std::vector<int16_t> ramp(size_t n, int16_t from) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = int16_t(from + int(i % 1000));
    return v;
}

std::vector<int16_t> readRing(TCircleBufferThread& ring) {
    std::vector<int16_t> out(ring.getFilled() / 2);
    ring.read(out.data(), out.size() * 2);
    return out;
}

TEST(SoundRecorder, ConverterAveragesChannelsAndDecimates) {
    TMFAudioConverter c;
    c.setFormat(48000, 2, 22050);
    EXPECT_NEAR(c.ratio(), 2.1769, 1e-4);
    std::vector<int16_t> stereo(48000 * 2);
    for (size_t i = 0; i < stereo.size(); i += 2) {
        stereo[i] = -3;
        stereo[i + 1] = -4;
    }
    std::vector<int16_t> out;
    c.convert(stereo.data(), 48000, 1.0f, out);
    // About every second or third frame, each the truncated half sums.
    EXPECT_NEAR(double(out.size()), 22050.0, 2.0);
    EXPECT_EQ(out.front(), -3); // -3/2 + -4/2 = -1 + -2
    // The accumulator carries over: two halves give what one call gives.
    TMFAudioConverter halves;
    halves.setFormat(48000, 2, 22050);
    std::vector<int16_t> split;
    halves.convert(stereo.data(), 24000, 1.0f, split);
    halves.convert(stereo.data() + 48000, 24000, 1.0f, split);
    EXPECT_EQ(split.size(), out.size());

    struct Case {
        int rate;
        int channels;
        std::vector<int16_t> in;
        float volume;
        std::vector<int16_t> out;
    } cases[] = {
        {22050, 1, {1, 2, 3}, 1.0f, {1, 2, 3}},
        {11025, 1, {5, 7}, 1.0f, {5, 5, 7, 7}},
        {44100, 1, {1, 2, 3, 4}, 1.0f, {1, 3}},
        {22050, 1, {1001, 1003, -1001}, 0.5f, {500, 502, -500}}, // halves to even
        {22050, 2, {32767, 32767, 3, 4}, 1.0f, {32766, 3}},
    };
    for (const Case& k : cases) {
        TMFAudioConverter conv;
        conv.setFormat(k.rate, k.channels, 22050);
        std::vector<int16_t> got;
        conv.convert(k.in.data(), k.in.size() / size_t(k.channels), k.volume, got);
        EXPECT_EQ(got, k.out) << k.rate << " Hz, " << k.channels << " channels";
    }
}

TEST(SoundRecorder, RingsMoveWholeRequestsOrNothing) {
    TCircleBuffer plain(8);
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    uint8_t out[8] = {};
    EXPECT_EQ(plain.write(data, 6), 6u);
    EXPECT_EQ(plain.read(out, 4), 4u);
    EXPECT_EQ(plain.write(data, 6), 6u); // wraps
    EXPECT_EQ(plain.write(data, 6), 0u);
    EXPECT_EQ(plain.read(out, 8), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{5, 6, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(plain.read(out, 1), 0u);

    TCircleBufferThread ring(8);
    EXPECT_EQ(ring.write(data, 6), 6u);
    EXPECT_EQ(ring.write(data, 3), 0u); // only 2 free: dropped, not cut
    EXPECT_EQ(ring.read(out, 7), 0u);   // only 6 filled
    EXPECT_EQ(ring.read(out, 6), 6u);
    ring.setPaused(true);
    EXPECT_EQ(ring.write(data, 1), 0u);
    EXPECT_EQ(ring.getFilled(), 0u);
}

TEST(SoundRecorder, MixedBlocksAreClamped) {
    TMFAudioDualBuffer both(kSoundModeBoth, 3);
    const int16_t a[3] = {20000, -20000, 100};
    const int16_t b[3] = {20000, -20000, 200};
    both.ringA().write(a, sizeof a);
    int16_t out[3];
    EXPECT_FALSE(both.readBlock(out)); // waits for both sources
    both.ringB().write(b, sizeof b);
    ASSERT_TRUE(both.readBlock(out));
    EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{32700, -32700, 300}));

    TMFAudioDualBuffer mic(kSoundModeMicrophone, 3);
    mic.ringB().write(b, sizeof b);
    EXPECT_FALSE(mic.readBlock(out));
    mic.ringA().write(a, sizeof a);
    EXPECT_TRUE(mic.readBlock(out));
}

// One source at 22050 Hz mono on a clock started at 0 (or not yet).
struct PlacementFixture {
    std::shared_ptr<TakeClock> clock = std::make_shared<TakeClock>();
    TCircleBufferThread ring{kSoundRingBytes};
    FakeCapture* capture = nullptr;
    std::unique_ptr<TMFAudioRecorderThread> source;

    explicit PlacementFixture(bool started = true) {
        if (started)
            clock->start(0);
        auto c = std::make_unique<FakeCapture>(22050, 1);
        capture = c.get();
        source = std::make_unique<TMFAudioRecorderThread>(std::move(c), AudioCaptureSource{}, ring,
                                                          22050, clock, nullptr);
        EXPECT_TRUE(source->start());
    }
};

// 20 ms blocks of a continuous run whose samples count up from 1.
struct SoundRun {
    int16_t next = 1;
    std::vector<int16_t> block() {
        std::vector<int16_t> b(441);
        for (int16_t& v : b)
            v = next++;
        return b;
    }
};

TEST(SoundRecorder, SoundBeforeTheTakeIsLeftOut) {
    PlacementFixture f;
    // Starts 100 ms before the take.
    f.capture->deliver(ramp(4410, 0), -100'000);
    EXPECT_EQ(f.source->emitted(), 2205);
    f.capture->deliver(ramp(2205, 1), 100'000);
    const std::vector<int16_t> got = readRing(f.ring);
    ASSERT_EQ(got.size(), 4410u);
    EXPECT_EQ(got[0], 205); // sample 2205 of the first block
    EXPECT_EQ(got[2205], 1);
    EXPECT_EQ(f.source->silenceSamples(), 0);
}

// Blocks that waited for the capture's thread (up to 60 ms, as on a busy
// machine) keep the run where its on-time blocks put it: no silence, no
// sound left out.
TEST(SoundRecorder, LateStampsDoNotMoveTheSound) {
    PlacementFixture f;
    SoundRun run;
    const int delaysMs[] = {0, 25, 60, 10, 0, 45, 30, 0, 0, 55, 20, 5};
    for (int i = 0; i < 48; ++i)
        f.capture->deliver(run.block(), int64_t(i) * 20'000 + delaysMs[i % 12] * 1000);
    EXPECT_EQ(f.source->silenceSamples(), 0);
    const std::vector<int16_t> got = readRing(f.ring);
    ASSERT_EQ(got.size(), 48u * 441);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int16_t(i + 1)) << i;
}

// The first block waited 50 ms: once an on-time block shows it, the run
// moves 50 ms earlier and what was already written for that time stays.
TEST(SoundRecorder, AnEarlierStampMovesTheRunEarlier) {
    PlacementFixture f;
    SoundRun run;
    f.capture->deliver(run.block(), 50'000);
    for (int i = 1; i < 5; ++i)
        f.capture->deliver(run.block(), int64_t(i) * 20'000);
    const std::vector<int16_t> got = readRing(f.ring);
    ASSERT_EQ(got.size(), 5u * 441);
    EXPECT_EQ(std::count(got.begin(), got.begin() + 1103, int16_t(0)), 1103);
    EXPECT_EQ(got[1103], 1);
    EXPECT_EQ(got[1543], 441);
    for (size_t i = 1544; i < got.size(); ++i)
        ASSERT_EQ(got[i], int16_t(i + 1)) << i;
}

// The sound before the take (from before the countdown) places the run, so
// the take's first block is where it belongs even when it waited.
TEST(SoundRecorder, SoundBeforeTheTakePlacesItsFirstBlock) {
    PlacementFixture f(false);
    SoundRun run;
    for (int i = 0; i < 20; ++i)
        f.capture->deliver(run.block(), 1'000'000 + int64_t(i) * 20'000);
    EXPECT_EQ(f.source->emitted(), 0);
    f.clock->start(1'400'000);
    f.capture->deliver(run.block(), 1'400'000 + 60'000);
    f.capture->deliver(run.block(), 1'420'000);
    const std::vector<int16_t> got = readRing(f.ring);
    ASSERT_EQ(got.size(), 882u);
    EXPECT_EQ(got[0], 20 * 441 + 1);
    EXPECT_EQ(got[881], 22 * 441);
    EXPECT_EQ(f.source->silenceSamples(), 0);
}

// Sound the server lost: the stamps stay 100 ms later than the run. Half a
// second on, the 100 ms become silence and the sound is where it belongs.
TEST(SoundRecorder, LostSoundBecomesSilence) {
    PlacementFixture f;
    SoundRun run;
    for (int i = 0; i < 10; ++i)
        f.capture->deliver(run.block(), int64_t(i) * 20'000);
    for (int i = 10; i < 50; ++i)
        f.capture->deliver(run.block(), int64_t(i) * 20'000 + 100'000);
    EXPECT_EQ(f.source->silenceSamples(), 2205);
    const std::vector<int16_t> got = readRing(f.ring);
    ASSERT_EQ(got.size(), 50u * 441 + 2205);
    // The last block lies where its stamp puts it.
    EXPECT_EQ(got.back(), int16_t(50 * 441));
    EXPECT_EQ(std::count(got.begin(), got.end(), int16_t(0)), 2205);
}

TEST(SoundRecorder, SoundThatDoesNotFitTheRingBecomesSilence) {
    PlacementFixture f;
    // Eleven seconds without a reader: the last second does not fit.
    for (int s = 0; s < 11; ++s)
        f.capture->deliver(std::vector<int16_t>(22050, int16_t(s + 1)), int64_t(s) * 1'000'000);
    EXPECT_EQ(f.source->silenceSamples(), 22050);
    std::vector<int16_t> first = readRing(f.ring);
    ASSERT_EQ(first.size(), 220500u);
    EXPECT_EQ(first.back(), 10);
    f.capture->deliver(std::vector<int16_t>(22050, 99), 11'000'000);
    std::vector<int16_t> next = readRing(f.ring);
    ASSERT_EQ(next.size(), 44100u);
    EXPECT_EQ(next[0], 0);
    EXPECT_EQ(next[22049], 0);
    EXPECT_EQ(next[22050], 99); // at 11 s, where it belongs
}

// The sound goes on during a pause and is left out; what follows the pause
// follows the sound before it.
TEST(SoundRecorder, APauseLeavesNoGap) {
    PlacementFixture f;
    for (int i = 0; i < 70; ++i) {
        if (i == 10) {
            f.clock->pause(1'000'000);
            f.ring.setPaused(true);
        } else if (i == 60) {
            f.clock->resume(6'000'000);
            f.ring.setPaused(false);
        }
        f.capture->deliver(std::vector<int16_t>(2205, int16_t(i + 1)), int64_t(i) * 100'000);
    }
    const std::vector<int16_t> got = readRing(f.ring);
    ASSERT_EQ(got.size(), 44100u);
    EXPECT_EQ(got[22049], 10);
    EXPECT_EQ(got[22050], 61);
    EXPECT_EQ(got.back(), 70);
    EXPECT_EQ(f.source->silenceSamples(), 0);
}

struct RecorderFixture {
    std::vector<FakeCapture*> captures;
    TMFAudioRecorder recorder{[this] {
        auto c = std::make_unique<FakeCapture>(44100, 2);
        captures.push_back(c.get());
        return c;
    }};
};

TEST(SoundRecorder, WritesAWaveFilePaddedToTheStop) {
    TempDir dir;
    RecorderFixture f;
    f.recorder.setParams(kSoundModeSystem, 22050, dir / "recsc.wav");
    EXPECT_EQ(f.recorder.blockSamples(), 735);
    std::vector<int> levels;
    f.recorder.setOnLevel([&](int level, int) { levels.push_back(level); });
    auto clock = std::make_shared<TakeClock>();
    const int64_t origin = monotonicUs();
    clock->start(origin);
    ASSERT_TRUE(test::isOk(f.recorder.start(clock)));
    ASSERT_EQ(f.captures.size(), 1u);
    EXPECT_EQ(f.captures[0]->m_source.kind, AudioCaptureSource::Kind::SystemSound);
    // 200 ms of loud sound starting 100 ms into the take.
    std::vector<int16_t> loud(8820 * 2, 32700);
    f.captures[0]->deliver(loud, origin + 100'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(test::isOk(f.recorder.stop()));
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), 100);

    WaveFileReader reader;
    ASSERT_EQ(reader.open(dir / "recsc.wav"), kWaveOk);
    EXPECT_EQ(reader.format().samplesPerSec, 22050u);
    EXPECT_EQ(reader.format().channels, 1);
    EXPECT_EQ(reader.format().bitsPerSample, 16);
    EXPECT_EQ(test::readFile(dir / "recsc.wav").size(), kRecWaveHeaderBytes + reader.dataSize());
    std::vector<int16_t> samples(reader.dataSize() / 2);
    reader.read(samples.data(), reader.dataSize());
    // Whole blocks up to the stop, at least 400 ms.
    EXPECT_EQ(samples.size() % 735, 0u);
    EXPECT_GE(samples.size(), 8820u);
    EXPECT_EQ(samples[2204], 0);
    EXPECT_EQ(samples[2205], 32700);
    EXPECT_EQ(samples[2205 + 4409], 32700);
    EXPECT_EQ(samples[2205 + 4410], 0);
}

TEST(SoundRecorder, EmptyRecordingAndRefusedStart) {
    TempDir dir;
    {
        RecorderFixture f;
        f.recorder.setParams(kSoundModeMicrophone, 22050, dir / "rec.wav");
        f.recorder.setInputName("mic-2");
        // A take clock that has not started yet: nothing is recorded.
        ASSERT_TRUE(test::isOk(f.recorder.start(std::make_shared<TakeClock>())));
        EXPECT_EQ(f.captures[0]->m_source.kind, AudioCaptureSource::Kind::Input);
        EXPECT_EQ(f.captures[0]->m_source.name, "mic-2");
        f.captures[0]->deliver(std::vector<int16_t>(4410, 5), monotonicUs());
        ASSERT_TRUE(test::isOk(f.recorder.stop()));
        const std::vector<uint8_t> bytes = test::readFile(dir / "rec.wav");
        ASSERT_EQ(bytes.size(), 46u);
        EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0);
        EXPECT_EQ(bytes[42] | bytes[43] | bytes[44] | bytes[45], 0);
    }
    {
        // A source that cannot start records silence; the start succeeds.
        RecorderFixture f;
        f.recorder.setParams(kSoundModeMicrophone, 22050, dir / "rec.wav");
        std::vector<FakeCapture*>& made = f.captures;
        TMFAudioRecorder failing([&made] {
            auto c = std::make_unique<FakeCapture>(22050, 1);
            c->m_startOk = false;
            made.push_back(c.get());
            return c;
        });
        failing.setParams(kSoundModeMicrophone, 22050, dir / "rec.wav");
        ASSERT_TRUE(test::isOk(failing.start()));
        EXPECT_EQ(failing.sourceErrors(), std::vector<std::string>{"no device"});
        EXPECT_TRUE(test::isOk(failing.stop()));
    }
    {
        // A cut-off take in the folder is never overwritten.
        test::writeFile(dir / "recsc.wav", {1, 2, 3});
        {
            TakeSession session;
            ASSERT_TRUE(session.begin(dir.path(), QRect(0, 0, 10, 10), 10, 0));
            session.abandon();
        }
        RecorderFixture f;
        f.recorder.setParams(kSoundModeSystem, 22050, dir / "recsc.wav");
        const Status refused = f.recorder.start();
        EXPECT_FALSE(refused);
        EXPECT_FALSE(refused.message().empty());
        EXPECT_EQ(test::readFile(dir / "recsc.wav"), (std::vector<uint8_t>{1, 2, 3}));
    }
}

TEST(SoundRecorder, SavedDeviceNamesTheServersSource) {
    class Inputs final : public AudioInputs {
    public:
        std::vector<std::string> deviceNames() override { return {"Built-in", "USB Headset"}; }
        std::vector<std::string> deviceIds() override {
            return {"alsa_input.pci", "alsa_input.usb"};
        }
    };
    setAudioInputs(std::make_unique<Inputs>());
    EXPECT_EQ(microphoneSourceName("usb headset"), "alsa_input.usb");
    EXPECT_EQ(microphoneSourceName("Gone"), "");
    EXPECT_EQ(microphoneSourceName(""), "");
    setAudioInputs(nullptr);
    EXPECT_EQ(microphoneSourceName("USB Headset"), "");
}

} // namespace
} // namespace sc
