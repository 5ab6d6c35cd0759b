// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the GUI thread kept answering during a piece of work: a precise
// timer on the GUI thread stamps each tick with a clock that the work also
// reads for its own start and end, so the gaps are measured against the
// work's own span however slow the machine is.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace sc::test {

class GuiTicks {
public:
    explicit GuiTicks(int intervalMs = 10) {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_ticks.push_back(now()); });
        m_timer.start();
    }

    // Safe on any thread.
    int64_t now() const { return m_clock.elapsed(); }
    void markStart() { m_start = now(); }
    void markEnd() { m_end = now(); }
    int64_t start() const { return m_start; }
    int64_t end() const { return m_end; }

    // The longest time inside [start, end] the GUI thread went without a
    // tick; -1 when no span was marked.
    int64_t longestGap() const {
        if (m_start < 0 || m_end < m_start)
            return -1;
        int64_t last = m_start, gap = 0;
        for (int64_t t : m_ticks) {
            if (t < m_start)
                continue;
            if (t > m_end)
                break;
            gap = std::max(gap, t - last);
            last = t;
        }
        return std::max(gap, m_end - last);
    }
    int64_t span() const { return m_end - m_start; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::vector<int64_t> m_ticks;
    std::atomic<int64_t> m_start{-1};
    std::atomic<int64_t> m_end{-1};
};

} // namespace sc::test
