// SPDX-License-Identifier: GPL-3.0-or-later
#include "clip_fixtures.h"
#include "recording/audio_player.h"
#include "status_assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace sc;
using namespace std::chrono_literals;

namespace {

// An output that plays nothing but keeps every byte and how it was set up.
struct Capture {
    // Guards the bytes, which the output's thread appends. The other fields are written by start()
    // before that thread exists.
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    AudioOutput::Format format;
    size_t bufferBytes = 0;
    int bufferCount = 0;
    int starts = 0;
};

// Stands in for a sound device. start() launches one thread that pulls blocks through fill until
// it returns 0 or stop() is called. The results go to a shared Capture, because the player owns
// the output and the test needs to read them from outside.
class CapturingOutput final : public AudioOutput {
public:
    explicit CapturingOutput(std::shared_ptr<Capture> c, bool fail = false)
        : m_capture(std::move(c)), m_fail(fail) {}
    // The thread uses this object, and destroying a std::thread that is still joinable ends the
    // program, so it is joined first.
    ~CapturingOutput() override { stop(); }
    Status start(const Format& format, size_t bufferBytes, int bufferCount, FillFunction fill,
                 StoppedFunction stopped) override {
        // The refusal comes before anything else changes, so no start is counted. The same error
        // is returned and kept for status().
        if (m_fail)
            return m_status = Status(ErrorKind::Failed, "device refused");
        // Joins the thread of an earlier start; assigning to a joinable std::thread would end the
        // program. As stop() also raises the abort flag, the flag can be cleared only after this.
        stop();
        m_capture->format = format;
        m_capture->bufferBytes = bufferBytes;
        m_capture->bufferCount = bufferCount;
        ++m_capture->starts;
        m_abort = false;
        // Set before the launch, so isActive() is already true when start() returns, and a very
        // short clip cannot have its false overwritten.
        m_active = true;
        // Both functions are captured by value because the thread runs on after start() has
        // returned.
        m_thread = std::thread([this, fill, stopped, bufferBytes] {
            std::vector<uint8_t> buf(std::max<size_t>(bufferBytes, 512));
            while (!m_abort) {
                const size_t n = fill(buf.data(), buf.size());
                if (!n)
                    break;
                std::lock_guard lock(m_capture->mutex);
                m_capture->bytes.insert(m_capture->bytes.end(), buf.begin(), buf.begin() + n);
                if (m_slow)
                    std::this_thread::sleep_for(5ms);
            }
            // Called on both ways out of the loop, end of data and abort, while isActive() is
            // still true.
            stopped();
            m_active = false;
        });
        return {};
    }
    void stop() override {
        m_abort = true;
        // A thread cannot join itself. When stop() is called from inside a callback it only raises
        // the flag, and the loop ends by itself.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }
    bool isActive() const override { return m_active; }
    Status status() const override { return m_status; }
    std::string backendName() const override { return "capture"; }
    // A plain bool that the thread reads, so it has to be set before start().
    bool m_slow = false;

private:
    std::shared_ptr<Capture> m_capture;
    bool m_fail;
    std::thread m_thread;
    std::atomic<bool> m_abort{false}, m_active{false};
    Status m_status;
};

// Logs the position callbacks under a mutex, so the test can look at them while playback runs. The
// pair (-1, -1) is the player's sign that playback has stopped.
struct Positions {
    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> calls;
    KAudioPlayer::PositionCallback callback() {
        return [this](int64_t p, int64_t t) {
            std::lock_guard lock(mutex);
            calls.emplace_back(p, t);
        };
    }
    bool stopped() {
        std::lock_guard lock(mutex);
        return !calls.empty() && calls.back() == std::pair<int64_t, int64_t>(-1, -1);
    }
};

// Polls every 2 ms and gives up after 10 seconds, so a missing stop sign fails the test instead of
// hanging it. The steady clock is not moved by changes of the system time.
bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

TEST(KAudioPlayer, PlaysStereoWaveAsItIsAndReportsPositions) {
    test::TempDir dir;
    const auto l = test::tone(440, 44100, 20000), r = test::tone(660, 44100, 20000);
    const auto pcm = test::pcm16(test::interleave(l, r));
    test::writeFile(dir / "a.wav",
                    test::riffWave({{"fmt ", test::fmtBody(2, 44100, 16)}, {"data", pcm}}));
    auto capture = std::make_shared<Capture>();
    KAudioPlayer player(std::make_unique<CapturingOutput>(capture));
    ASSERT_TRUE(test::isOk(player.open(dir / "a.wav")));
    EXPECT_TRUE(player.isOpen());
    Positions pos;
    ASSERT_TRUE(test::isOk(player.play(pos.callback())));
    ASSERT_TRUE(waitFor([&] { return pos.stopped(); }));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(capture->format.sampleRate, 44100);
    EXPECT_EQ(capture->format.channels, 2);
    EXPECT_EQ(capture->format.bitsPerSample, 16);
    EXPECT_EQ(capture->bufferCount, 22); // 44100 div 2000
    // 22 buffers of 512 bytes make 11264 bytes, about 64 ms of sound at 176400 bytes a second.
    EXPECT_EQ(capture->bufferBytes, 512u);
    EXPECT_EQ(capture->bytes, pcm);

    std::lock_guard lock(pos.mutex);
    ASSERT_GE(pos.calls.size(), 3u);
    int64_t last = 0;
    // The last entry is left out: it is the stop sign, and its -1 values would break both checks.
    for (size_t i = 0; i + 1 < pos.calls.size(); ++i) {
        EXPECT_EQ(pos.calls[i].second, int64_t(pcm.size()));
        EXPECT_GE(pos.calls[i].first, last);
        last = pos.calls[i].first;
    }
    // 20000 frames of 4 bytes: the last real position must be 80000, the end of the clip.
    EXPECT_EQ(last, int64_t(pcm.size()));
    EXPECT_EQ(std::count(pos.calls.begin(), pos.calls.end(), std::pair<int64_t, int64_t>(-1, -1)),
              1);
}

TEST(KAudioPlayer, PicksTheReaderByExtension) {
    test::TempDir dir;
    const auto s = test::tone(300, 22050, 5000);
    std::vector<uint8_t> raw = {'A', 'E', 'R', 'F', 0x22, 0x56};
    const auto pcm = test::pcm16(s);
    raw.insert(raw.end(), pcm.begin(), pcm.end());
    // The upper-case name checks that the extension is matched without regard to case.
    test::writeFile(dir / "A.RAW", raw);
    test::writeFile(dir / "a.xyz", raw); // not listed: read as WAV
    test::writeMp3(dir / "m.MP3", s, 22050, 1);
    test::writeFile(dir / "w.snd", test::wav16(s, 1, 22050));
    // The code is the reader's open code, and a size of -1 means that it is not compared, as the
    // decoded length of an MP3 depends on the codec. a.xyz and w.snd both fall back to the WAV
    // reader, which accepts only the second because of its content.
    struct Case {
        const char* name;
        int code;
        int64_t size;
    } cases[] = {{"A.RAW", 0, 10000}, {"a.xyz", -2, 0}, {"m.MP3", 0, -1}, {"w.snd", 0, 10000}};
    for (const auto& c : cases) {
        auto capture = std::make_shared<Capture>();
        KAudioPlayer player(std::make_unique<CapturingOutput>(capture));
        const Status opened = player.open(dir / c.name);
        EXPECT_EQ(opened ? 0 : player.reader()->code(), c.code) << c.name;
        EXPECT_EQ(player.isOpen(), c.code == 0) << c.name;
        if (c.size >= 0 && c.code == 0) {
            EXPECT_EQ(player.dataSize(), c.size) << c.name;
        }
    }
    auto capture = std::make_shared<Capture>();
    KAudioPlayer player(std::make_unique<CapturingOutput>(capture));
    ASSERT_TRUE(test::isOk(player.open(dir / "m.MP3")));
    EXPECT_NE(dynamic_cast<KMp3LameAudioFile*>(player.reader()), nullptr);
    EXPECT_EQ(capture->starts, 0);
    EXPECT_EQ(player.bufferSize(), 4608u);
    // 22050 div 2000 is 11.
    EXPECT_EQ(player.bufferCount(), 11);
    // A second open on an open player is ignored.
    EXPECT_TRUE(test::isOk(player.open(dir / "A.RAW")));
    // A.RAW would have brought another reader class, so the type shows that the first clip is
    // still in place.
    EXPECT_NE(dynamic_cast<KMp3LameAudioFile*>(player.reader()), nullptr);
}

TEST(KAudioPlayer, AtTheEndOrClosedNothingStarts) {
    test::TempDir dir;
    test::writeFile(dir / "a.wav", test::wav16(test::tone(300, 22050, 1000), 1, 22050));
    auto capture = std::make_shared<Capture>();
    KAudioPlayer player(std::make_unique<CapturingOutput>(capture));
    Positions pos;
    EXPECT_TRUE(test::isOk(player.play(pos.callback()))); // never opened
    EXPECT_FALSE(player.open(dir / "missing.wav"));
    EXPECT_FALSE(player.isOpen());
    EXPECT_TRUE(test::isOk(player.play(pos.callback())));
    ASSERT_TRUE(test::isOk(player.open(dir / "a.wav")));
    player.seek(player.dataSize() + 2); // ignored
    EXPECT_EQ(player.reader()->getPosition(), 0);
    // The exact end, 2000, is a valid position, unlike 2002 above. Nothing is left to play from
    // there.
    player.seek(player.dataSize());
    EXPECT_TRUE(test::isOk(player.play(pos.callback())));
    // Gives a wrongly started output time to show itself before the counts are checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(capture->starts, 0);
    EXPECT_TRUE(pos.calls.empty());
}

TEST(KAudioPlayer, CloseStopsPlaybackAndWaits) {
    test::TempDir dir;
    test::writeFile(dir / "a.wav", test::wav16(test::tone(300, 22050, 22050 * 20), 1, 22050));
    auto capture = std::make_shared<Capture>();
    auto out = std::make_unique<CapturingOutput>(capture);
    // Has to be set here, as the pointer is moved into the player on the next line.
    out->m_slow = true;
    KAudioPlayer player(std::move(out));
    ASSERT_TRUE(test::isOk(player.open(dir / "a.wav")));
    Positions pos;
    ASSERT_TRUE(test::isOk(player.play(pos.callback())));
    EXPECT_TRUE(player.isPlaying());
    std::this_thread::sleep_for(30ms);
    player.close();
    EXPECT_FALSE(player.isOpen());
    EXPECT_FALSE(player.isPlaying());
    // Checked without waiting: the stop sign must have arrived before close() returned.
    EXPECT_TRUE(pos.stopped());
    std::lock_guard lock(capture->mutex);
    // 22050 × 40 = 882000 bytes is the whole 20-second clip, so fewer bytes show that close() cut
    // it short.
    EXPECT_LT(int64_t(capture->bytes.size()), 22050 * 40);
}

TEST(KAudioPlayer, DeviceRefusalIsTheOutputsError) {
    test::TempDir dir;
    test::writeFile(dir / "a.wav", test::wav16(test::tone(300, 22050, 1000), 1, 22050));
    KAudioPlayer player(std::make_unique<CapturingOutput>(std::make_shared<Capture>(), true));
    ASSERT_TRUE(test::isOk(player.open(dir / "a.wav")));
    EXPECT_EQ(player.play({}).message(), "device refused");
    // The error outlives the failed call and can still be asked for afterwards.
    EXPECT_EQ(player.status().message(), "device refused");
    EXPECT_FALSE(player.isPlaying());
}

// The default output: the null one here, where no sound server runs, plays
// the clip in real time.
TEST(KAudioPlayer, DefaultOutputPlaysAClipToItsEnd) {
    test::TempDir dir;
    // Points the sound client at a socket that does not exist, so a server on the test machine is
    // not used. It must be set before the player is created.
    test::EnvGuard server("PULSE_SERVER", "unix:" + (dir / "none").string());
    // 22050 / 4 is 5512 samples, or 250 ms of sound. The lower limit of 200 ms below proves
    // real-time playback with some margin.
    test::writeMp3(dir / "a.mp3", test::tone(300, 22050, 22050 / 4), 22050, 1);
    KAudioPlayer player;
    ASSERT_TRUE(test::isOk(player.open(dir / "a.mp3")));
    Positions pos;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::isOk(player.play(pos.callback())));
    ASSERT_TRUE(waitFor([&] { return pos.stopped(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
    std::lock_guard lock(pos.mutex);
    ASSERT_GE(pos.calls.size(), 2u);
    // The entry before the stop sign is the last real position.
    EXPECT_EQ(pos.calls[pos.calls.size() - 2].first, player.dataSize());
}
