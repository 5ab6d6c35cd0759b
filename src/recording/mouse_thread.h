// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "recording/cursor_recorder.h"
#include "recording/recording_journal.h"
#include "recording/take_clock.h"

#include <QPoint>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sc {

// The cursor thread of a full-motion take: polls the pointer every 33 ms,
// takes the clicks the input hook forwards, runs them through the cursor
// state machine, and at the end writes "rec.fmc" and "rec.mrk". While the
// take runs, every cursor change goes into the cursor log and the marks
// file is rewritten whenever a mark is made, so a take cut off by a crash
// keeps its cursor and marks.
class TMouseThread {
public:
    static constexpr int kPeriodMs = 33;

    struct Devices {
        std::function<bool(QPoint& point)> pointerPosition;
        CursorRecorderDesktop desktop;
    };

    // With recordCursor false (the "Insert cursors" option off) nothing is
    // recorded and the files hold an empty cursor and no marks.
    TMouseThread(std::filesystem::path folder, TCursorRecorder::Options options, bool recordCursor,
                 std::shared_ptr<TakeClock> clock, Devices devices);
    ~TMouseThread();
    TMouseThread(const TMouseThread&) = delete;
    TMouseThread& operator=(const TMouseThread&) = delete;

    // Creates the cursor log and an empty marks file, the slow part of a
    // start, so that it can happen before the take begins.
    Status prepare();
    // Starts the thread (preparing first when that has not been done). The
    // pointer is followed from the moment the take's clock starts.
    Status start();
    // Deletes what prepare made when the take never started.
    void discard();
    // The clock to record on; only before start.
    void setClock(std::shared_ptr<TakeClock> clock) { m_clock = std::move(clock); }
    void setPaused(bool paused);
    // A hook event with its time on the monotonic clock; any thread. Left
    // while the take is paused and when it happened before the take began.
    void forwardEvent(int code, int x, int y, int64_t timeUs);
    // Ends the thread and writes the files; false (with error) when one
    // could not be written.
    Status stop();

    // After stop: what was recorded.
    const TCursorRecorder& recorder() const { return m_recorder; }

private:
    struct Event {
        int code;
        int x;
        int y;
        int64_t timeUs;
    };

    void run();
    void poll();
    void saveMarks(bool durable = true);

    std::filesystem::path m_folder;
    QRect m_captureRect;
    bool m_recordCursor;
    std::shared_ptr<TakeClock> m_clock;
    Devices m_devices;
    TCursorRecorder m_recorder;
    RecordingJournal m_journal;
    Status m_marksSaved;
    bool m_prepared = false;
    bool m_started = false;
    QPoint m_last{-1, -1};

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Event> m_events;
    bool m_stop = false;
    bool m_paused = false;
};

} // namespace sc
