// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/background_writer.h"

#include <algorithm>

namespace sc {

// Runs queued work one piece at a time on a single thread. submit() and cancel() edit the queue
// under m_mutex and wake run(), which takes the front job, releases the lock while it works and
// signals m_idle once the queue is empty. The thread starts in the initialiser and uses the other
// members at once, so m_thread must stay the last member declared.
TBackgroundWriter::TBackgroundWriter() : m_thread([this] { run(); }) {}

TBackgroundWriter::~TBackgroundWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_runningCancel)
            *m_runningCancel = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TBackgroundWriter::submit(uint64_t key, Work work) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                     [key](const Job& job) { return job.key == key; }),
                      m_queue.end());
        m_queue.push_back({key, std::move(work)});
    }
    m_wake.notify_all();
}

void TBackgroundWriter::cancel(uint64_t key, Work then) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                     [key](const Job& job) { return job.key == key; }),
                      m_queue.end());
        // Waiting jobs can simply be erased, but the running one is only flagged; it ends when its
        // work looks at the flag.
        if (m_running && m_runningKey == key && m_runningCancel)
            *m_runningCancel = true;
        if (then)
            m_queue.push_back({key, std::move(then)});
    }
    m_wake.notify_all();
}

void TBackgroundWriter::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running && m_queue.empty(); });
}

void TBackgroundWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // An empty queue is tested before m_stopping, so jobs still waiting at shutdown run before
        // the thread ends.
        if (m_queue.empty()) {
            if (m_stopping)
                break;
            continue;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        m_runningKey = job.key;
        // Each job gets its own flag, so cancelling one does not affect the next. It starts out
        // raised when the writer is already stopping.
        m_runningCancel = std::make_shared<std::atomic<bool>>(m_stopping);
        const std::shared_ptr<std::atomic<bool>> cancelled = m_runningCancel;
        lock.unlock();
        try {
            job.work(*cancelled);
        } catch (...) {
            // Work reports its own failures; nothing may end the thread.
        }
        // What the work held (a copy's frozen files) goes before it counts
        // as done.
        job.work = nullptr;
        lock.lock();
        m_running = false;
        m_runningCancel.reset();
        if (m_queue.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

} // namespace sc
