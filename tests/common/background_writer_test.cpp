// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/background_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace sc {
namespace {

// Work that waits at a gate the test opens, so that what runs and what
// waits is decided by the test, not by the machine's speed.
class Gate {
public:
    // The flag changes under the lock, so a waiter cannot miss it between its check and its sleep.
    // The gate stays open from then on.
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until the gate opens or the work is cancelled.
    bool pass(const std::atomic<bool>& cancelled) {
        std::unique_lock lock(m_mutex);
        // Set before waiting, to tell waitEntered() that the work is running. Both sides share one
        // condition variable, hence notify_all.
        m_entered = true;
        m_changed.notify_all();
        // Nobody notifies the condition variable when the cancel flag changes, so the wait wakes
        // every 5 ms to look at it.
        while (!m_open && !cancelled)
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        return !cancelled;
    }
    // Called before more work is submitted: once it returns the writer is surely busy, and
    // whatever comes next has to wait in line.
    void waitEntered() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_entered = false;
};

// The work writes here from the writer's side. The tests read the lines without the lock, but only
// once waitIdle() has returned or the writer is destroyed.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
};

// Newer work takes over the place of the waiting work with its key. Key 2 queued before key 1, so
// "2 new" runs before "1 new" although both were replaced later; the running "1 first" is not
// disturbed.
TEST(BackgroundWriter, OnlyTheNewestWaitingWorkOfAKeyRunsAndKeysKeepTheirOrder) {
    Log log;
    Gate gate;
    TBackgroundWriter writer;
    writer.submit(1, [&](const std::atomic<bool>& c) {
        if (gate.pass(c))
            log.add("1 first");
    });
    gate.waitEntered();
    writer.submit(2, [&](const std::atomic<bool>&) { log.add("2 old"); });
    writer.submit(1, [&](const std::atomic<bool>&) { log.add("1 old"); });
    writer.submit(2, [&](const std::atomic<bool>&) { log.add("2 new"); });
    writer.submit(1, [&](const std::atomic<bool>&) { log.add("1 new"); });
    gate.open();
    writer.waitIdle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1 first", "2 new", "1 new"}));
}

// Cancelling key 7 stops its running work and drops "newer copy", which was waiting. The clean-up
// joins the end of the queue, so key 8, submitted earlier, runs before "removed".
TEST(BackgroundWriter, CancelStopsTheRunningWorkAndItsCleanUpRunsAfterIt) {
    Log log;
    Gate gate;
    TBackgroundWriter writer;
    writer.submit(
        7, [&](const std::atomic<bool>& c) { log.add(gate.pass(c) ? "written" : "stopped"); });
    gate.waitEntered();
    writer.submit(7, [&](const std::atomic<bool>&) { log.add("newer copy"); });
    writer.submit(8, [&](const std::atomic<bool>&) { log.add("other document"); });
    writer.cancel(7, [&](const std::atomic<bool>&) { log.add("removed"); });
    writer.waitIdle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"stopped", "other document", "removed"}));
}

// The gate is never opened, so only the cancel flag set by the destructor can end the first work.
// The waiting one is still called, but sees the flag already set. Log and gate are declared
// outside the block because they must outlive the writer.
TEST(BackgroundWriter, OnDestructionRunningWorkStopsAndWaitingCleanUpStillRuns) {
    Log log;
    Gate gate;
    {
        TBackgroundWriter writer;
        writer.submit(
            1, [&](const std::atomic<bool>& c) { log.add(gate.pass(c) ? "written" : "stopped"); });
        gate.waitEntered();
        writer.submit(
            2, [&](const std::atomic<bool>& c) { log.add(c ? "cleaned up, cancelled" : "ran"); });
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{"stopped", "cleaned up, cancelled"}));
}

TEST(BackgroundWriter, TheSubmittingThreadNeverWaitsForRunningWork) {
    Gate gate;
    TBackgroundWriter writer;
    writer.submit(1, [&](const std::atomic<bool>& c) { gate.pass(c); });
    gate.waitEntered();
    // Work is still blocked at the gate; these calls must return all the same.
    auto submitted = std::async(std::launch::async, [&] {
        // The keys run through 0, 1 and 2, so the calls hit the running key 1 as well as keys that
        // only wait.
        for (int i = 0; i < 100; ++i)
            writer.submit(uint64_t(i % 3), [](const std::atomic<bool>&) {});
        writer.cancel(2);
    });
    // The calls run on a thread of their own, so a blocked one shows as a timeout. The check does
    // not end the test, which lets the gate open afterwards and free everything.
    EXPECT_EQ(submitted.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Has to come before waitIdle(), which could not return while the first work is held at the
    // gate.
    gate.open();
    writer.waitIdle();
}

} // namespace
} // namespace sc
