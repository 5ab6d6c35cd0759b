// SPDX-License-Identifier: GPL-3.0-or-later
// Preview playback heard through a sound server: what the null sink plays is
// recorded from its monitor, with the capture's time stamps.
#include "../model/audio_test_support.h"
#include "model/audio_clip.h"
#include "model/slide.h"
#include "platform/audio_capture.h"
#include "timeline/preview_playback.h"
#include "timeline/scene_timeline_binding.h"
#include "timeline/timeline.h"
#include "timeline_test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace sc {
namespace {

// Creates the Qt application on first use and returns the same one afterwards. Qt allows a single
// instance per process, so one that already exists is reused. argc and argv are static because
// QCoreApplication keeps references to them for as long as it lives.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "sc_timeline_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Everything the monitor delivered: mono samples with the time of the first.
class MonitorRecording {
public:
    bool start() {
        m_capture = createPulseAudioCapture();
        if (!m_capture)
            return false;
        AudioCaptureSource source;
        source.kind = AudioCaptureSource::Kind::SystemSound;
        // The callback appends under m_mutex, the same lock onsetAfterUs() takes, so a search does
        // not read the vector while a block is being added.
        const Status started = m_capture->start(source, [this](const AudioCaptureBlock& block) {
            std::lock_guard lock(m_mutex);
            const int channels = m_capture->channels();
            for (size_t f = 0; f < block.frames; ++f) {
                // The channels are summed as int and then averaged, so loud stereo cannot
                // overflow: 30000 + 30000 is 60000, and half of that fits an int16_t again.
                int sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += block.samples[f * size_t(channels) + size_t(c)];
                // Each sample gets its own time from its offset in the block. At 48000 Hz, frame
                // 480 is 480 * 1,000,000 / 48000 = 10,000 us after the block's time. The product
                // is 64-bit and is formed before the division, so fractions of a millisecond
                // survive.
                m_blocks.push_back({block.timeUs + int64_t(f) * 1'000'000 / m_capture->sampleRate(),
                                    int16_t(sum / channels)});
            }
        });
        return started.ok();
    }
    // Needs a start() that got as far as creating the capture, as m_capture is used without a
    // check.
    void stop() { m_capture->stop(); }

    // When the sound first rises above the level after the time; -1 when it
    // never does.
    int64_t onsetAfterUs(int64_t afterUs, int level) {
        std::lock_guard lock(m_mutex);
        for (const auto& [t, s] : m_blocks)
            if (t >= afterUs && std::abs(int(s)) > level)
                return t;
        return -1;
    }

private:
    std::unique_ptr<AudioCapture> m_capture;
    std::mutex m_mutex;
    std::vector<std::pair<int64_t, int16_t>> m_blocks;
};

// Waits at least the given time while still delivering Qt events. A plain sleep would hold up
// timers and queued calls on this thread.
void spinFor(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A tone clip of the scene from the frame.
void addToneClip(TKSlide& slide, int index, int32_t start, double seconds) {
    auto clip = std::make_unique<TKAudio>(slide);
    clip->setIndex(index);
    // The file has to exist before updateDuration(), and the duration has to be known before the
    // frames are set from it.
    test::writeToneClip(clip->getFileName(), seconds, 0.5);
    ASSERT_TRUE(clip->updateDuration());
    // Both ends are inclusive, hence the - 1: a clip of 9 frames from frame 1 ends on frame 9.
    clip->setFrames(start, start + test::soundFrames(clip->duration()) - 1);
    slide.addAudioClip(std::move(clip));
}

TEST(PreviewSoundServer, ClipsAreHeardOnTheirFramesAfterThePreviewStarts) {
    if (!qEnvironmentVariableIsSet("SC_TEST_SOUND_SERVER"))
        GTEST_SKIP() << "needs the sound server of with_sound_server.sh";
    application();
    test::ClipOwner owner;
    owner.sceneSeconds = 4;
    TKSlide slide(owner);
    slide.setNumber(1);
    // One clip due as the run starts, one primed for frame 31 (1.000 s).
    addToneClip(slide, 1, 1, 0.3);
    addToneClip(slide, 2, 31, 0.5);
    TKTimeline timeline;
    test::CountingHost host;
    host.setHearAudio(true);
    timeline.setHost(&host);
    TKSceneTimelineBinding binding(slide);
    binding.attach(timeline);
    timeline.setBodySize(800, 200);
    timeline.setPlayhead(1);

    MonitorRecording monitor;
    ASSERT_TRUE(monitor.start());
    // A fresh null sink drops the first of what its monitor records.
    spinFor(2500);
    timeline.play(100);
    ASSERT_TRUE(timeline.playing());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int64_t startUs = -1;
    // The start time is polled while the preview runs, until the clock reports one that is not
    // negative. The six-second deadline ends the loop if a four-second scene fails to stop by
    // itself.
    while (timeline.playing() && std::chrono::steady_clock::now() < until) {
        if (startUs < 0)
            startUs = timeline.playback().clock()->startTimeUs();
        spinFor(5);
    }
    EXPECT_FALSE(timeline.playing());
    // Gives the last sound time to come through the monitor before the capture stops.
    spinFor(200);
    monitor.stop();
    ASSERT_GT(startUs, 0);

    struct Case {
        const char* clip;
        double fromMs, expectedMs;
    };
    // The searches start at different points so that the clips are not confused. The first clip
    // lasts about 300 ms, so looking from 600 ms skips it and finds the one on frame 31, due at 30
    // / 30 s = 1000 ms. The first search begins 200 ms early, so a sound that comes too soon is
    // also noticed.
    for (const Case& c : {Case{"frame 1", -200, 0}, Case{"frame 31", 600, 1000}}) {
        const int64_t onset = monitor.onsetAfterUs(startUs + int64_t(c.fromMs * 1000), 3000);
        ASSERT_GT(onset, 0) << c.clip << ": nothing was heard";
        const double heardMs = double(onset - startUs) / 1000.0;
        std::printf("clip on %s heard %.1f ms after the preview started\n", c.clip, heardMs);
        // 35 ms is slightly more than one frame at 30 frames per second (33.3 ms).
        EXPECT_NEAR(heardMs, c.expectedMs, 35.0) << c.clip;
    }
}

} // namespace
} // namespace sc
