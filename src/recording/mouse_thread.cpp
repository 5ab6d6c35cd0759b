// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/mouse_thread.h"

#include "platform/audio_capture.h"
#include "recording/recording_files.h"

#include <chrono>

namespace sc {

namespace {

// Clicks come a few per second; a backlog this long means the thread is
// stuck, and the oldest events go first.
constexpr size_t kMaxQueuedEvents = 4096;

} // namespace

TMouseThread::TMouseThread(std::filesystem::path folder, TCursorRecorder::Options options,
                           bool recordCursor, std::shared_ptr<TakeClock> clock, Devices devices)
    : m_folder(std::move(folder)), m_captureRect(options.captureRect), m_recordCursor(recordCursor),
      m_clock(std::move(clock)), m_devices(std::move(devices)),
      m_recorder(std::move(options), m_devices.desktop) {}

TMouseThread::~TMouseThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    discard();
}

Status TMouseThread::prepare() {
    if (m_prepared)
        return {};
    if (Status opened = m_journal.open(m_folder / kRecCursorJournalFile); !opened)
        return opened;
    m_recorder.cursor().setJournal(&m_journal);
    // While the take runs the file is rewritten without waiting for the
    // disk, which on a busy machine would hold up the pointer's polling.
    m_recorder.setOnMarksChanged([this] { saveMarks(false); });
    // An empty marks file from the start, so a cut-off take always has one.
    saveMarks();
    if (!m_marksSaved) {
        m_recorder.cursor().setJournal(nullptr);
        m_journal.remove();
        return m_marksSaved;
    }
    m_prepared = true;
    return {};
}

Status TMouseThread::start() {
    if (Status prepared = prepare(); !prepared)
        return prepared;
    m_started = true;
    m_thread = std::thread([this] { run(); });
    return {};
}

void TMouseThread::discard() {
    if (!m_prepared || m_started)
        return;
    m_recorder.cursor().setJournal(nullptr);
    m_journal.remove();
    std::error_code ec;
    std::filesystem::remove(m_folder / kRecMarksFile, ec);
    m_prepared = false;
}

void TMouseThread::setPaused(bool paused) {
    {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    m_wake.notify_all();
}

void TMouseThread::forwardEvent(int code, int x, int y, int64_t timeUs) {
    {
        std::lock_guard lock(m_mutex);
        if (m_paused || m_stop)
            return;
        if (m_events.size() >= kMaxQueuedEvents)
            m_events.pop_front();
        m_events.push_back({code, x, y, timeUs});
    }
    m_wake.notify_all();
}

void TMouseThread::run() {
    using Clock = std::chrono::steady_clock;
    auto nextPoll = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_events.empty()) {
            const Event e = m_events.front();
            m_events.pop_front();
            // Clicks from before the take's first frame are not part of it.
            const bool handle = !m_paused && m_recordCursor && m_clock->started() &&
                                e.timeUs >= m_clock->originUs();
            lock.unlock();
            if (handle)
                m_recorder.handleEvent(e.code, e.x, e.y, m_clock->frameTime(e.timeUs));
            lock.lock();
            continue;
        }
        if (m_paused || !m_recordCursor) {
            // Nothing to poll: sleep until an event, a resume or the end.
            m_wake.wait(lock, [this] {
                return m_stop || !m_events.empty() || (!m_paused && m_recordCursor);
            });
            nextPoll = Clock::now();
            continue;
        }
        if (Clock::now() < nextPoll) {
            m_wake.wait_until(lock, nextPoll,
                              [this] { return m_stop || m_paused || !m_events.empty(); });
            continue;
        }
        lock.unlock();
        poll();
        lock.lock();
        nextPoll += std::chrono::milliseconds(kPeriodMs);
        // After a stall, poll again at once but do not try to catch up.
        if (nextPoll < Clock::now())
            nextPoll = Clock::now() + std::chrono::milliseconds(kPeriodMs);
    }
}

void TMouseThread::poll() {
    if (!m_devices.pointerPosition || !m_clock->started())
        return;
    QPoint p;
    if (!m_devices.pointerPosition(p) || p == m_last)
        return;
    const QRect& r = m_captureRect;
    if (p.x() < r.left() || p.y() < r.top() || p.x() >= r.left() + r.width() ||
        p.y() >= r.top() + r.height())
        return;
    m_recorder.handleEvent(kHookMove, p.x(), p.y(), m_clock->frameTime(monotonicUs()));
    m_last = p;
}

void TMouseThread::saveMarks(bool durable) {
    if (Status saved = m_recorder.marks().saveToFile(m_folder / kRecMarksFile, durable); !saved)
        m_marksSaved = saved;
}

Status TMouseThread::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();

    m_recorder.cursor().setJournal(nullptr);
    m_recorder.finish();
    Status saved = m_recorder.cursor().saveToFile(m_folder / kRecCursorFile);
    m_marksSaved = {};
    saveMarks();
    if (!m_marksSaved)
        saved = m_marksSaved;
    // The log is needed until the cursor file is safely written.
    if (saved)
        m_journal.remove();
    else
        m_journal.close();
    return saved;
}

} // namespace sc
