// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_output.h"
#include "synth_audio.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace sc;
using namespace std::chrono_literals;

namespace {

// Feeds a block of bytes to an output and records what happened.
struct Feeder {
    std::vector<uint8_t> data;
    // Advanced on the output's thread. The tests read it only after playback has ended or been
    // stopped.
    size_t pos = 0;
    // The counters are atomic because the callbacks that raise them can run on another thread than
    // the test.
    std::atomic<int> fills{0};
    std::atomic<int> stops{0};
    std::thread::id fillThread;

    // The function points back to this Feeder, which therefore has to outlive the playback it
    // feeds.
    AudioOutput::FillFunction fill() {
        return [this](uint8_t* buf, size_t size) {
            fillThread = std::this_thread::get_id();
            ++fills;
            // Less than a full block marks the end of the data. With 100000 bytes asked for 4608
            // at a time, 21 blocks are full, the next gives 3232 and any further call 0.
            const size_t n = std::min(size, data.size() - pos);
            std::memcpy(buf, data.data() + pos, n);
            pos += n;
            return n;
        };
    }
    AudioOutput::StoppedFunction stopped() {
        return [this] { ++stops; };
    }
};

// Looks at the condition before the clock, so one that already holds succeeds without sleeping,
// whatever the limit.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

} // namespace

TEST(AudioOutput, NullOutputPullsEveryByteOnItsOwnThreadThenStops) {
    auto out = createNullAudioOutput(false);
    EXPECT_EQ(out->backendName(), "null");
    Feeder f;
    f.data.assign(100'000, 1);
    ASSERT_TRUE(out->start({22050, 1, 16}, 4608, 11, f.fill(), f.stopped()));
    ASSERT_TRUE(waitFor([&] { return !out->isActive(); }, 5s));
    EXPECT_EQ(f.pos, f.data.size());
    // Read right after isActive() turned false, so the stop callback has to be delivered before
    // the output reports itself idle.
    EXPECT_EQ(f.stops, 1);
    EXPECT_NE(f.fillThread, std::this_thread::get_id());
    out->stop(); // harmless after the end
    EXPECT_EQ(f.stops, 1);
}

TEST(AudioOutput, PacedNullOutputTakesThePlayingTimeAndStopsAtOnce) {
    auto out = createNullAudioOutput(true);
    Feeder f;
    // 22050 samples of 2 bytes make a second, so this is 22050 bytes. The lower bound below is 450
    // ms and not 500, to leave some slack in the pacing.
    f.data.assign(22050 * 2 / 2, 0); // half a second of 16-bit mono
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(out->start({22050, 1, 16}, 1024, 4, f.fill(), f.stopped()));
    ASSERT_TRUE(waitFor([&] { return !out->isActive(); }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 450ms);

    Feeder g;
    g.data.assign(22050 * 2 * 10, 0); // ten seconds
    // The same output is started again after running out, with a new source and a new stop count.
    ASSERT_TRUE(out->start({22050, 1, 16}, 1024, 4, g.fill(), g.stopped()));
    std::this_thread::sleep_for(50ms);
    const auto t1 = std::chrono::steady_clock::now();
    out->stop();
    // Nearly ten seconds are still unplayed, so stop() must not wait for the rest. It still
    // reports the stop once, as a natural end does.
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 500ms);
    EXPECT_FALSE(out->isActive());
    EXPECT_EQ(g.stops, 1);
    EXPECT_LT(g.pos, g.data.size());
}

TEST(AudioOutput, RefusesFormatsItCannotPlay) {
    auto out = createNullAudioOutput(false);
    Feeder f;
    // The fields are rate, channels and bits: no rate, three channels, 24 bits and no channels at
    // all. Each must be refused before either callback is used.
    for (const AudioOutput::Format fmt :
         {AudioOutput::Format{0, 1, 16}, {22050, 3, 16}, {22050, 1, 24}, {22050, 0, 8}}) {
        const Status refused = out->start(fmt, 512, 4, f.fill(), f.stopped());
        EXPECT_FALSE(refused);
        EXPECT_FALSE(refused.message().empty());
        EXPECT_EQ(out->status(), refused);
        EXPECT_FALSE(out->isActive());
    }
    EXPECT_EQ(f.fills, 0);
    EXPECT_EQ(f.stops, 0);
}

TEST(AudioOutput, FallsBackToNullWithoutSoundServer) {
    test::TempDir dir;
    // No server listens on this socket path, so the lookup cannot reach a sound server that
    // happens to run on the machine.
    test::EnvGuard server("PULSE_SERVER", "unix:" + (dir / "nobody-here").string());
    EXPECT_FALSE(soundServerAvailable());
    EXPECT_EQ(createPulseAudioOutput(), nullptr);
    EXPECT_EQ(createAudioOutput()->backendName(), "null");
}

// Plays a tone through a private sound server with a null sink and records
// the sink's monitor: the tone must arrive whole and at its pitch.
TEST(AudioOutput, PlaysThroughSoundServer) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
        QStandardPaths::findExecutable("parecord").isEmpty())
        GTEST_SKIP() << "no pulseaudio or parecord";
    test::TempDir dir;
    const std::string socket = (dir / "native").string();
    // The daemon, the recorder and this process all take these variables, so they share the
    // private socket and keep their files in the temporary folder.
    test::EnvGuard home("HOME", dir.path().string());
    test::EnvGuard runtime("PULSE_RUNTIME_PATH", (dir / "rt").string());
    test::EnvGuard server("PULSE_SERVER", "unix:" + socket);
    QProcess daemon;
    // -n skips the default startup script, so only the two modules named here are loaded. Without
    // daemonizing, the server stays a child that QProcess can end.
    daemon.start(
        "pulseaudio",
        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr",
         "-L", "module-null-sink sink_name=test_sink", "-L",
         QString::fromStdString("module-native-protocol-unix auth-anonymous=1 socket=" + socket)});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // A started process is not yet listening, so the server is polled until it answers.
    const bool up = waitFor([] { return soundServerAvailable(); }, 10s);
    if (!up) {
        daemon.kill();
        daemon.waitForFinished();
        GTEST_SKIP() << "private sound server did not start";
    }
    auto out = createAudioOutput();
    EXPECT_EQ(out->backendName(), "pulse");

    QProcess rec;
    const auto recorded = dir / "rec.raw";
    // Records in the format that is played, 16-bit mono at 22050, so sample positions in the file
    // compare directly with those sent.
    rec.start("parecord",
              {"-d", "test_sink.monitor", "--raw", "--format=s16le", "--rate=22050", "--channels=1",
               "--latency-msec=20", QString::fromStdString(recorded.string())});
    ASSERT_TRUE(rec.waitForStarted(5000));
    std::this_thread::sleep_for(500ms);

    // The null sink works in blocks of about two seconds: a fresh sink drops
    // the first 1.5 s of capture and stopping the recorder early loses the
    // tail. Two seconds of silence lead in, and the recorder runs on after.
    Feeder f;
    // Two seconds of zeros followed by 22050 samples of tone make three seconds in all.
    auto samplesOut = std::vector<int16_t>(2 * 22050, 0);
    const auto tone = test::tone(440, 22050, 22050);
    samplesOut.insert(samplesOut.end(), tone.begin(), tone.end());
    f.data = test::pcm16(samplesOut);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::isOk(out->start({22050, 1, 16}, 4608, 11, f.fill(), f.stopped())));
    // Three seconds of sound; a loaded machine can slow the null sink down.
    EXPECT_TRUE(waitFor([&] { return !out->isActive(); }, 40s));
    // Three seconds were sent. The bound is slightly lower to allow for timing slack, but it still
    // catches an output that drops data instead of playing it.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 2800ms);
    EXPECT_EQ(f.stops, 1);
    std::this_thread::sleep_for(2500ms);
    rec.terminate();
    rec.waitForFinished(5000);
    daemon.terminate();
    daemon.waitForFinished(5000);

    const auto bytes = test::readFile(recorded);
    const auto samples =
        test::samplesOf(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The first and last samples louder than 1000 mark where the tone begins and ends, so the
    // silence around it does not count.
    size_t first = 0, last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > 1000) {
            if (!first)
                first = i;
            last = i;
        }
    ASSERT_GT(last, first);
    // One second of tone is 22050 samples, and 300 samples of tolerance are about 14 ms. A gap at
    // either end would make the span too short.
    EXPECT_NEAR(double(last - first), 22050.0, 300.0);
    // The measurement leaves out 100 samples at each end to stay clear of the tone's edges.
    EXPECT_NEAR(test::measureFrequency(samples, 22050, first + 100, last - 100), 440.0, 2.0);
}
