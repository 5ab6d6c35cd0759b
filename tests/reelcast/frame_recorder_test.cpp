// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/frame_recorder.h"

#include "reelcast/video_data.h"
#include "test_support.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace sc::reelcast {
namespace {

TEST(FrameClock, GrabsAimAtTheMiddleOfEachFrame) {
    const FrameClock clock{12};
    EXPECT_EQ(clock.frameAt(0), 0);
    EXPECT_EQ(clock.frameAt(83.3), 0);
    EXPECT_EQ(clock.frameAt(83.4), 1);
    EXPECT_EQ(clock.frameAt(9999), 119);
    EXPECT_DOUBLE_EQ(clock.grabTimeOf(0), 1000.0 / 24);
    EXPECT_EQ(clock.frameAt(clock.grabTimeOf(57) + 40), 57);
    EXPECT_EQ(clock.frameAt(clock.grabTimeOf(57) - 40), 57);
    // The movie's own stop command at its last frame, a little late.
    EXPECT_EQ(clock.frameAt(9936.5), 119);
    EXPECT_EQ(clock.frameAt(9990), 119);
}

// A sink that takes its time, as a busy machine would, and keeps what it got.
class SlowSink : public FrameSink {
public:
    explicit SlowSink(std::future<void> gate) : m_gate(std::move(gate)) {}
    bool add(const QImage&, int64_t frame) override {
        m_gate.wait();
        std::lock_guard lock(m_mutex);
        frames.push_back(frame);
        return true;
    }
    bool finish(int64_t end) override {
        endFrame = end;
        return true;
    }
    std::string error() const override { return {}; }

    std::shared_future<void> m_gate;
    std::mutex m_mutex;
    std::vector<int64_t> frames;
    int64_t endFrame = -1;
};

TEST(FrameRecorder, AFullQueueDropsNewPicturesAndCountsThem) {
    std::promise<void> open;
    auto sink = std::make_unique<SlowSink>(open.get_future());
    SlowSink* seen = sink.get();
    FrameRecorder recorder(std::move(sink));
    QImage picture(4, 4, QImage::Format_RGB32);
    // The sink holds the first picture; the queue fills behind it.
    int accepted = 0;
    for (int f = 0; f < 40; ++f)
        accepted += recorder.push(picture, f) ? 1 : 0;
    EXPECT_GE(accepted, int(FrameRecorder::kQueueLimit));
    EXPECT_LE(accepted, int(FrameRecorder::kQueueLimit) + 1);
    EXPECT_EQ(recorder.dropped(), 40 - accepted);
    std::promise<bool> finished;
    recorder.finish(10, [&](bool ok, const std::string&) { finished.set_value(ok); });
    EXPECT_FALSE(recorder.push(picture, 11)); // the recording ended
    open.set_value();
    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(done.get());
    // Pictures after the end frame are left out.
    EXPECT_EQ(seen->frames.back(), 10);
    EXPECT_EQ(seen->endFrame, 10);
}

TEST(FrameRecorder, TheStoreSinkMakesTheRecordingLastUntilItsEnd) {
    test::TempDir dir;
    const std::string base = (dir / "_rec").string();
    {
        FrameRecorder recorder(createStoreSink(base));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The first grab came late; a still movie after it.
        ASSERT_TRUE(recorder.push(picture, 2));
        ASSERT_TRUE(recorder.push(picture, 3));
        std::promise<bool> finished;
        recorder.finish(119, [&](bool ok, const std::string&) { finished.set_value(ok); });
        EXPECT_TRUE(finished.get_future().get());
    }
    TVideoData store(base);
    ASSERT_TRUE(store.loadIndex());
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records()[0].time, 0.0);
    EXPECT_EQ(store.timeCount(), 120);
}

} // namespace
} // namespace sc::reelcast
