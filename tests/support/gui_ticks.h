// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the GUI thread kept answering during a piece of work: a precise
// timer on the GUI thread stamps each tick with a clock that the work also
// reads for its own start, steps and end. The gaps are counted in the
// work's own steps. Each step waits, two seconds at most, for a tick since
// the step before, so a loaded machine that holds the GUI thread back for a
// moment cannot make it look stalled; a GUI thread that waits for the work
// never ticks, and its steps count without one.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace sc::test {

class GuiTicks {
public:
    explicit GuiTicks(int intervalMs = 10) {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const int64_t t = now();
            m_ticks.push_back(t);
            m_lastTick = t;
        });
        m_timer.start();
    }

    // Safe on any thread.
    int64_t now() const { return m_clock.elapsed(); }
    void markStart() { m_start = now(); }
    // The GUI thread is busy with a request of the test's own (a message
    // box) from now until resume(): steps that end meanwhile do not count.
    void pause() { m_pausedFrom = now(); }
    void resume() {
        std::lock_guard lock(m_mutex);
        m_paused.push_back({m_pausedFrom, now()});
    }
    // A step of the work has ended (on the work's thread).
    void markStep() {
        const int64_t since = m_lastStep.load() >= 0 ? m_lastStep.load() : m_start.load();
        const int64_t deadline = now() + 2000;
        while (m_lastTick.load() <= since && now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(m_mutex);
        m_lastStep = now();
        m_steps.push_back(m_lastStep);
    }
    void markEnd() { m_end = now(); }
    int64_t start() const { return m_start; }
    int64_t end() const { return m_end; }

    int64_t span() const { return m_end - m_start; }

    // The most steps of the work that ended between two ticks of the GUI
    // thread (or between the work's start or end and a tick).
    int mostStepsWithoutATick() const {
        std::lock_guard lock(m_mutex);
        int most = 0, run = 0;
        size_t t = 0;
        auto paused = [this](int64_t step) {
            for (const auto& [from, to] : m_paused)
                if (step >= from && step <= to)
                    return true;
            return false;
        };
        for (int64_t step : m_steps) {
            if (paused(step)) {
                run = 0;
                continue;
            }
            bool ticked = false;
            while (t < m_ticks.size() && m_ticks[t] <= step) {
                ticked = ticked || m_ticks[t] >= m_start;
                ++t;
            }
            run = ticked ? 1 : run + 1;
            most = std::max(most, run);
        }
        return most;
    }
    // Ticks of the GUI thread inside [start, end].
    int ticksWithin() const {
        return int(std::count_if(m_ticks.begin(), m_ticks.end(),
                                 [this](int64_t t) { return t >= m_start && t <= m_end; }));
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::vector<int64_t> m_ticks;
    mutable std::mutex m_mutex;
    std::vector<int64_t> m_steps;
    int64_t m_pausedFrom = 0;
    std::vector<std::pair<int64_t, int64_t>> m_paused;
    std::atomic<int64_t> m_start{-1};
    std::atomic<int64_t> m_end{-1};
    std::atomic<int64_t> m_lastTick{-1};
    std::atomic<int64_t> m_lastStep{-1};
};

} // namespace sc::test
