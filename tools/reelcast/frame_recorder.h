// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sc::reelcast {

class TVideoData;

// The movie-frame time line of a recording. A picture grabbed `elapsedMs`
// after the movie started shows frame floor(elapsed x fps / 1000); grabs are
// aimed at the middle of each frame, so that a grab a little early or late
// still lands in its frame. A recording ends on the frame shown when it
// ended: the player runs a frame's actions at the frame's time or a little
// after it, never before, so the frame of a stop command sent by the movie
// is the frame shown at the command's time.
struct FrameClock {
    int fps = 30;

    int64_t frameAt(double elapsedMs) const;
    double grabTimeOf(int64_t frame) const;
};

// Where recorded pictures go; the program's sink is the converter's frame
// store.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool add(const QImage& picture, int64_t frame) = 0;
    // The recording lasts frames 0..endFrame.
    virtual bool finish(int64_t endFrame) = 0;
    virtual std::string error() const = 0;
};

// The sink on a frame store: the first picture starts at frame 0; at the end
// the store's extra frames make its time count endFrame + 1 and its index is
// written.
std::unique_ptr<FrameSink> createStoreSink(const std::string& storeBase);

// Takes grabbed pictures on the GUI thread and stores them on a thread of
// its own, so that comparing and compressing never hold up the grabs. The
// queue between them holds a few pictures; when it is full a new picture is
// dropped (and counted) and the frame store shows the picture before it for
// that frame. Pictures after the end frame are left out.
class FrameRecorder {
public:
    static constexpr size_t kQueueLimit = 16;

    explicit FrameRecorder(std::unique_ptr<FrameSink> sink);
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // False when the picture was dropped or the recording ended.
    bool push(const QImage& picture, int64_t frame);
    // Ends the recording at endFrame: the queued pictures are stored, then
    // the sink finishes; `done` runs on the recorder's thread with the
    // outcome.
    void finish(int64_t endFrame, std::function<void(bool ok, const std::string& error)> done);

    int64_t dropped() const;

private:
    void run();

    std::unique_ptr<FrameSink> m_sink;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    struct Item {
        QImage picture;
        int64_t frame = 0;
    };
    std::deque<Item> m_queue;
    bool m_ending = false;
    int64_t m_endFrame = 0;
    std::function<void(bool, const std::string&)> m_done;
    int64_t m_dropped = 0;
    int64_t m_lastFrame = -1;
    bool m_failed = false;
    std::string m_error;
    std::thread m_thread;
};

} // namespace sc::reelcast
