// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/frame_store.h"
#include "platform/error.h"
#include "platform/screen_grabber.h"
#include "recording/recording_journal.h"
#include "recording/take_clock.h"

#include <QImage>
#include <QRect>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sc {

// Entries of the frame log: one per record appended to the frame store,
// and now and then the time of the last frame handled.
inline constexpr uint8_t kFrameLogRecord = 'F';
inline constexpr uint8_t kFrameLogTime = 'T';
// A record entry is one frame record as writeFrameRecord stores it. False
// for an entry that is not exactly one plausible record.
bool decodeFrameLogRecord(TKStream& in, TKFrameRecord& record);

// Extra frames at the end of a take: the take's length in frames (its
// elapsed time x 30 / 1000, rounded) past the start of the last record,
// never negative.
int32_t takeExtraFrames(int64_t elapsedMs, double lastRecordTime);

// Counts of a take's video.
struct VideoStats {
    int64_t grabbed = 0; // screen copies made
    int64_t dropped = 0; // copies left out because compression was behind
    int64_t late = 0;    // moments passed while a copy was late, not copied
    int64_t failed = 0;  // copies that failed
    int64_t records = 0; // records in the frame store

    int64_t skipped() const { return dropped + late; }
};

// The video of a full-motion take, as two threads with a bounded queue
// between them. The capture thread copies the capture area at the capture
// rate, on a fixed schedule, and queues each copy with its take time; when
// the queue is full (compression has fallen behind) the copy is left out
// and counted, so grabbing keeps its timing and memory stays bounded. The
// compression thread appends the copies to the frame store "rec" (which it
// owns) and logs every record it adds, so the store's index can be rebuilt
// after a crash. At the end the queue is drained and the index written.
class TVideoThread {
public:
    using GrabberFactory = std::function<std::unique_ptr<ScreenGrabber>()>;

    TVideoThread(GrabberFactory grabbers, std::filesystem::path folder, QRect captureRect,
                 int periodMs, std::shared_ptr<TakeClock> clock);
    ~TVideoThread();
    TVideoThread(const TVideoThread&) = delete;
    TVideoThread& operator=(const TVideoThread&) = delete;

    // Creates the frame store and the log, the slow part of a start (the
    // file system may take its time), so that it can happen before the take
    // begins. False (with error) when the files cannot be created.
    Status prepare();
    // Starts both threads (preparing first when that has not been done);
    // returns once the first frame is grabbed (or waitMs passed). A clock
    // that has not started yet starts with the first copy, so that frame
    // is at the take's very beginning. False (with error) when the files
    // cannot be created or the screen cannot be copied.
    Status start(int waitMs);
    // Deletes what prepare made when the take never started.
    void discard();
    // The clock to record on; only before start.
    void setClock(std::shared_ptr<TakeClock> clock) { m_clock = std::move(clock); }
    void setPaused(bool paused);
    // Ends grabbing, compresses every queued copy, sets the extra frames
    // for the take's end and writes the index "rec.sc60h". False when the
    // store could not be written or holds no frame.
    Status stop(int64_t endUs);

    VideoStats stats() const;

private:
    struct Frame {
        QImage image;
        double time = 0.0;
        int64_t elapsedMs = 0;
    };

    void grabLoop();
    void compressLoop();
    QImage takeImage();
    void returnImage(QImage image);
    void compress(Frame& frame);
    void fail(const std::string& text);

    GrabberFactory m_grabbers;
    std::filesystem::path m_folder;
    QRect m_rect;
    int m_periodMs;
    std::shared_ptr<TakeClock> m_clock;
    size_t m_capacity;

    TKFMFile m_store; // compression thread only, until stop
    RecordingJournal m_journal;
    int64_t m_lastLoggedMs = -1;
    int64_t m_lastElapsedMs = 0;

    std::thread m_grabThread;
    std::thread m_compressThread;
    mutable std::mutex m_mutex;          // everything below
    std::condition_variable m_wake;      // the grab thread waits on it
    std::condition_variable m_queued;    // the compression thread waits on it
    std::condition_variable m_readyCond; // start waits on it
    std::deque<Frame> m_queue;
    std::vector<QImage> m_pool;
    bool m_stopGrab = false;
    bool m_stopCompress = false;
    bool m_paused = false;
    bool m_ready = false;
    bool m_prepared = false;
    bool m_started = false; // start ran; the files belong to the take
    VideoStats m_stats;
    std::string m_error;
};

} // namespace sc
