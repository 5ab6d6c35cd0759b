// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/video_thread.h"

#include "common/bitmap.h"
#include "platform/audio_capture.h"
#include "recording/recording_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sc {

namespace {

// Memory the queue of copies may take: with a full-HD screen about 23
// copies, three quarters of a second at 30 frames per second.
constexpr int64_t kQueueBytes = 192ll << 20;
constexpr size_t kMinQueue = 2;
// The upper bound applies to small capture areas, where the memory limit alone would allow a very
// long queue.
constexpr size_t kMaxQueue = 32;
// How often the frame log notes the time reached.
constexpr int64_t kTimeLogMs = 200;

// Copies that fit in kQueueBytes, held within 2 and 32. An 8 MiB copy gives 192 / 8 = 24; a 200
// MiB copy gives 0, raised to 2, so the minimum outranks the memory limit. The inner max keeps a
// byte size of 0 from dividing by zero.
size_t queueCapacityFor(const QRect& rect) {
    const int64_t bytes = std::max<int64_t>(1, bitmapByteSize(rect.width(), rect.height()));
    return std::clamp<size_t>(size_t(kQueueBytes / bytes), kMinQueue, kMaxQueue);
}

} // namespace

// Accepts a log entry only if it is consumed to its last byte and its fields are plausible. The
// checks run after r is read, so r must not be used when the answer is false.
bool decodeFrameLogRecord(TKStream& s, TKFrameRecord& r) {
    return readFrameRecord(s, r) && s.remaining() == 0 && r.kind <= TKFrameRecord::kChanged &&
           std::isfinite(r.time) && r.offset >= 0 && r.size >= 0 && r.width >= 0 && r.height >= 0;
}

// Frames the last record must go on showing so that the recording lasts as long as the take. At 30
// frames per second, 2000 ms is 60 frames; a last record at 45.7 starts in frame 45, which leaves
// 15. A record past the end gives 0, and a negative elapsed time counts as 0.
int32_t takeExtraFrames(int64_t elapsedMs, double lastRecordTime) {
    const double total =
        std::nearbyint(double(std::max<int64_t>(0, elapsedMs)) * kTakeFrameRate / 1000.0);
    const double start = std::trunc(lastRecordTime);
    return int32_t(std::clamp(total - start, 0.0, double(INT32_MAX)));
}

// The clock must not be null: grabLoop and stop use it unchecked. The period is at least 1 ms
// because grabLoop divides by it.
TVideoThread::TVideoThread(GrabberFactory grabbers, std::filesystem::path folder, QRect captureRect,
                           int periodMs, std::shared_ptr<TakeClock> clock)
    : m_grabbers(std::move(grabbers)), m_folder(std::move(folder)), m_rect(captureRect),
      m_periodMs(std::max(1, periodMs)), m_clock(std::move(clock)),
      m_capacity(queueCapacityFor(captureRect)) {}

// Without a prior stop, frames already queued are still compressed before the join returns, but no
// index is written. The final discard removes files only of a take that was prepared and never
// started.
TVideoThread::~TVideoThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopGrab = m_stopCompress = true;
    }
    m_wake.notify_all();
    m_queued.notify_all();
    if (m_grabThread.joinable())
        m_grabThread.join();
    if (m_compressThread.joinable())
        m_compressThread.join();
    discard();
}

// May be called ahead of start to get the slow file work done; a second call does nothing.
Status TVideoThread::prepare() {
    if (m_prepared)
        return {};
    if (m_rect.isEmpty() || !bitmapSizeAllowed(m_rect.width(), m_rect.height()))
        return {ErrorKind::TooLarge, "The capture area is empty or too large."};
    const std::filesystem::path base = m_folder / kRecFrameStoreBase;
    m_store.setFileName(base.string());
    m_store.setFastCompression(true);
    // A store left by an earlier take would only be appended to.
    std::error_code ec;
    std::filesystem::remove(m_store.dataFilePath(), ec);
    std::filesystem::remove(m_store.indexFilePath(), ec);
    if (Status opened = m_store.openDataFile(true); !opened)
        return opened;
    if (Status opened = m_journal.open(m_folder / kRecFrameJournalFile); !opened) {
        m_store.closeDataFile();
        return opened;
    }
    m_prepared = true;
    return {};
}

void TVideoThread::discard() {
    if (!m_prepared || m_started)
        return;
    m_store.closeDataFile();
    std::error_code ec;
    std::filesystem::remove(m_store.dataFilePath(), ec);
    m_journal.remove();
    m_prepared = false;
}

// Waits for the first copy attempt, at most waitMs. Running out of time is no error: the threads
// go on and the take counts as started.
Status TVideoThread::start(int waitMs) {
    if (Status prepared = prepare(); !prepared)
        return prepared;
    m_started = true;
    m_compressThread = std::thread([this] { compressLoop(); });
    m_grabThread = std::thread([this] { grabLoop(); });
    std::unique_lock lock(m_mutex);
    m_readyCond.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)),
                         [this] { return m_ready; });
    // A first copy that merely failed leaves m_error empty, so the take continues and tries again
    // at the next period.
    if (m_ready && m_stats.grabbed == 0 && !m_error.empty()) {
        // No screen to copy: the take cannot run.
        const std::string text = m_error;
        m_stopGrab = m_stopCompress = true;
        // Both threads need the mutex to leave their waits, so joining with it held would hang.
        lock.unlock();
        m_wake.notify_all();
        m_queued.notify_all();
        m_grabThread.join();
        m_compressThread.join();
        m_store.closeDataFile();
        std::error_code ec;
        std::filesystem::remove(m_store.dataFilePath(), ec);
        m_journal.remove();
        m_prepared = false;
        m_started = false;
        return {ErrorKind::Failed, text};
    }
    return {};
}

// Affects only the grabbing: a copy under way is still queued, and queued frames are still
// compressed.
void TVideoThread::setPaused(bool paused) {
    {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    m_wake.notify_all();
}

// Locks the mutex itself, so the caller must not hold it. A reused picture still has its old
// pixels, which the next grab is to overwrite.
QImage TVideoThread::takeImage() {
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_pool.begin(); it != m_pool.end(); ++it)
            if (it->isDetached() && it->size() == m_rect.size()) {
                QImage image = std::move(*it);
                m_pool.erase(it);
                return image;
            }
    }
    return newBitmap(m_rect.width(), m_rect.height());
}

void TVideoThread::returnImage(QImage image) {
    // Called with the lock held. The store may still share the picture
    // (as its last one); takeImage only reuses copies nobody else holds.
    if (m_pool.size() < m_capacity + 4)
        m_pool.push_back(std::move(image));
}

void TVideoThread::grabLoop() {
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<ScreenGrabber> grabber = m_grabbers ? m_grabbers() : nullptr;
    const auto period = std::chrono::milliseconds(m_periodMs);
    std::unique_lock lock(m_mutex);
    if (!grabber) {
        // Set directly, as fail() would lock the mutex this thread already holds.
        m_error = "The screen cannot be copied.";
        m_ready = true;
        m_readyCond.notify_all();
        return;
    }
    auto next = Clock::now();
    while (!m_stopGrab) {
        if (m_paused) {
            m_wake.wait(lock, [this] { return m_stopGrab || !m_paused; });
            // The schedule restarts here, otherwise the whole pause would be counted as late
            // copies.
            next = Clock::now();
            continue;
        }
        if (Clock::now() < next) {
            m_wake.wait_until(lock, next, [this] { return m_stopGrab || m_paused; });
            continue;
        }
        lock.unlock();
        QImage image = takeImage();
        // Taken before the copy, so a slow grab does not move the frame's time.
        const int64_t t = monotonicUs();
        // The take begins with its first copy unless its clock runs already.
        if (!m_clock->started())
            m_clock->start(t);
        const bool ok = !image.isNull() && grabber->grab(m_rect, image);
        lock.lock();
        if (ok) {
            ++m_stats.grabbed;
            // With the queue full the new copy is dropped rather than waited for, which keeps the
            // schedule and bounds the memory.
            if (m_queue.size() < m_capacity) {
                m_queue.push_back({std::move(image), m_clock->frameTime(t), m_clock->elapsedMs(t)});
                m_queued.notify_one();
            } else {
                ++m_stats.dropped;
                returnImage(std::move(image));
            }
        } else {
            ++m_stats.failed;
        }
        if (!m_ready) {
            m_ready = true;
            m_readyCond.notify_all();
        }
        // A fixed schedule: a late copy does not shift the ones after it,
        // and moments that passed while the copy was late are counted.
        next += period;
        const auto now = Clock::now();
        // With a period of 33 ms, next at 100 and now at 180, two moments are missed: late grows
        // by 2 and next becomes 166, so the next copy follows at once. At 120 nothing is counted.
        if (now >= next + period) {
            const auto missed = (now - next) / period;
            m_stats.late += missed;
            next += missed * period;
        }
    }
}

void TVideoThread::compressLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return !m_queue.empty() || m_stopCompress; });
        // Ends only once the queue is empty, so a stop request still lets the waiting frames be
        // stored.
        if (m_queue.empty())
            break;
        Frame frame = std::move(m_queue.front());
        m_queue.pop_front();
        // Compressing without the lock lets grabLoop keep queueing meanwhile.
        lock.unlock();
        compress(frame);
        lock.lock();
        m_stats.records = m_store.count();
        returnImage(std::move(frame.image));
    }
}

void TVideoThread::compress(Frame& frame) {
    const int before = m_store.count();
    if (Status added = m_store.addFrame(frame.image, TKFrameRecord::kFormatRaw, frame.time);
        !added) {
        fail(added.message());
        return;
    }
    // Only a record that was really added is logged; addFrame may succeed without the count
    // growing.
    if (m_store.count() > before) {
        TKStream entry;
        writeFrameRecord(entry, m_store.records().back());
        m_journal.append(kFrameLogRecord, entry);
    }
    m_lastElapsedMs = frame.elapsedMs;
    // Frames at 0, 33, 66 ms and so on log the time at 0 and next at 231, the first one at least
    // 200 ms later.
    if (m_lastLoggedMs < 0 || frame.elapsedMs - m_lastLoggedMs >= kTimeLogMs) {
        TKStream entry;
        entry.writeInt64(frame.elapsedMs);
        m_journal.append(kFrameLogTime, entry);
        m_lastLoggedMs = frame.elapsedMs;
    }
}

// Keeps the first error only. It takes the lock, so compress must run without it.
void TVideoThread::fail(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (m_error.empty())
        m_error = text;
}

// The grab thread is joined before the compress thread is told to end, so no frame can be queued
// after the last one was taken. From then on the store and journal are used here without the lock.
Status TVideoThread::stop(int64_t endUs) {
    {
        std::lock_guard lock(m_mutex);
        m_stopGrab = true;
    }
    m_wake.notify_all();
    if (m_grabThread.joinable())
        m_grabThread.join();
    {
        std::lock_guard lock(m_mutex);
        m_stopCompress = true;
    }
    m_queued.notify_all();
    if (m_compressThread.joinable())
        m_compressThread.join();

    const int64_t endMs = m_clock->elapsedMs(endUs);
    if (m_journal.isOpen()) {
        TKStream entry;
        entry.writeInt64(endMs);
        m_journal.append(kFrameLogTime, entry);
    }
    if (m_store.count() > 0)
        m_store.setExtraFrames(takeExtraFrames(endMs, m_store.getFrameTime(m_store.count() - 1)));
    const Status saved = m_store.saveIndex();
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        m_stats.records = m_store.count();
        text = m_error;
    }
    if (!saved)
        text = saved.message();
    else if (m_store.count() == 0 && text.empty())
        text = "No frame was recorded.";
    // The log is kept until the index that replaces it is written.
    if (saved)
        m_journal.remove();
    else
        m_journal.close();
    if (!saved)
        return saved;
    // Errors on single frames do not fail the take as long as one record was stored.
    if (m_store.count() == 0)
        return {ErrorKind::Failed, text};
    return {};
}

VideoStats TVideoThread::stats() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

} // namespace sc
