// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/frame_recorder.h"

#include "reelcast/video_data.h"

#include <cmath>

namespace sc::reelcast {

// Converts elapsed time to frame numbers and stores the pictures on a worker thread. push queues a
// picture under the mutex and returns; run takes them out in order and passes them to the
// FrameSink. finish only marks the end, after which the worker empties the queue, closes the sink
// and calls done on its own thread.
int64_t FrameClock::frameAt(double elapsedMs) const {
    return elapsedMs <= 0 ? 0 : int64_t(std::floor(elapsedMs * fps / 1000.0));
}

// Aims at the middle of the frame, away from rounding at its edges: at 25 fps frame 2 gives 100
// ms, which frameAt turns back into 2.
double FrameClock::grabTimeOf(int64_t frame) const {
    return (double(frame) + 0.5) * 1000.0 / fps;
}

namespace {

class StoreSink : public FrameSink {
public:
    explicit StoreSink(const std::string& base) : m_store(base) {}

    bool add(const QImage& picture, int64_t frame) override {
        // The recording starts with the first picture, whenever it came.
        const double time = m_store.records().empty() ? 0.0 : double(frame);
        return m_store.addFrame(picture, -1, time);
    }
    bool finish(int64_t endFrame) override {
        const int64_t last =
            m_store.records().empty() ? 0 : int64_t(std::nearbyint(m_store.records().back().time));
        // With the last picture at frame 10 and endFrame 14 this gives 5. The result is at least
        // 1, and a last time of 0 counts as 1.
        m_store.setExtraFrames(
            int32_t(std::max<int64_t>(1, endFrame + 1 - std::max<int64_t>(last, 1))));
        return m_store.saveIndex();
    }
    std::string error() const override { return m_store.error(); }

private:
    TVideoData m_store;
};

} // namespace

std::unique_ptr<FrameSink> createStoreSink(const std::string& storeBase) {
    return std::make_unique<StoreSink>(storeBase);
}

// The thread starts at once, and members are initialised in the order the class declares them, so
// what run uses must be declared before m_thread.
FrameRecorder::FrameRecorder(std::unique_ptr<FrameSink> sink)
    : m_sink(std::move(sink)), m_thread([this] { run(); }) {}

FrameRecorder::~FrameRecorder() {
    {
        std::lock_guard lock(m_mutex);
        // If finish was called earlier, its end frame stands and the join waits until the
        // recording is closed.
        if (!m_ending) {
            m_ending = true;
            m_endFrame = -1; // nothing more is stored
        }
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool FrameRecorder::push(const QImage& picture, int64_t frame) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ending)
            return false;
        // A full queue drops the new picture instead of making the caller wait for the sink.
        if (m_queue.size() >= kQueueLimit) {
            ++m_dropped;
            return false;
        }
        m_queue.push_back({picture, frame});
    }
    m_wake.notify_one();
    return true;
}

void FrameRecorder::finish(int64_t endFrame,
                           std::function<void(bool ok, const std::string& error)> done) {
    {
        std::lock_guard lock(m_mutex);
        // Only the first call counts; the done of a later one is not called.
        if (m_ending)
            return;
        m_ending = true;
        m_endFrame = endFrame;
        m_done = std::move(done);
    }
    m_wake.notify_all();
}

int64_t FrameRecorder::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void FrameRecorder::run() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            // An empty queue after the wait means the end was asked for, so pictures still queued
            // are handled first.
            if (m_queue.empty())
                break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_ending && (m_endFrame < 0 || item.frame > m_endFrame))
                continue; // after the end
        }
        // After a failure the queue is still emptied, but nothing more is stored. Frame numbers
        // must rise: of 5, 5, 6 the second 5 is skipped.
        if (m_failed || item.frame <= m_lastFrame)
            continue;
        if (!m_sink->add(item.picture, item.frame)) {
            m_failed = true;
            m_error = m_sink->error();
            continue;
        }
        m_lastFrame = item.frame;
    }
    int64_t endFrame = 0;
    std::function<void(bool, const std::string&)> done;
    {
        std::lock_guard lock(m_mutex);
        endFrame = m_endFrame;
        // Moved out so that it runs without the lock; done can then call dropped() without a
        // deadlock.
        done = std::move(m_done);
    }
    if (endFrame < 0)
        return; // abandoned
    bool ok = !m_failed;
    if (ok && !m_sink->finish(endFrame)) {
        ok = false;
        m_error = m_sink->error();
    }
    if (done)
        done(ok, m_error);
}

} // namespace sc::reelcast
