// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sc {

// One worker thread that runs file work handed to it, in order, so that the
// thread handing it on never waits for the disk. Work is filed under a key
// (a document): new work of a key replaces the work of that key still
// waiting, so only the newest counts, and cancel() stops the key's running
// work at its next check. Each piece of work is asked `cancelled` between
// its steps.
class TBackgroundWriter {
public:
    using Work = std::function<void(const std::atomic<bool>& cancelled)>;

    TBackgroundWriter();
    // Stops the running work at its next check and runs what waits with its
    // cancel flag raised (work meant to clean up still does so).
    ~TBackgroundWriter();
    TBackgroundWriter(const TBackgroundWriter&) = delete;
    TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

    // Queues work under key; waiting work of the key is dropped.
    void submit(uint64_t key, Work work);
    // Drops the key's waiting work and stops its running one, then queues
    // `then` (when given), which runs once the stopped work has ended.
    void cancel(uint64_t key, Work then = {});
    // Blocks until nothing waits or runs (for shutdown paths and tests).
    void waitIdle();

private:
    struct Job {
        uint64_t key = 0;
        Work work;
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_running = false;
    uint64_t m_runningKey = 0;
    std::shared_ptr<std::atomic<bool>> m_runningCancel;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace sc
