// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/take_clock.h"

namespace sc {

// Keeps the time of a take as monotonic microseconds less its origin and its ended pauses, and
// turns elapsed milliseconds into frame times. The TakeClock methods here each lock the same
// mutex, so recorders on different threads can share one instance. In takeFrameTime the product
// wraps modulo 2^32 before the division.
double takeFrameTime(int64_t elapsedMs) {
    const int64_t ms = elapsedMs < 0 ? 0 : elapsedMs;
    const uint32_t product = uint32_t(uint64_t(ms) * kTakeFrameRate);
    return double(product) / 1000.0 + 1.0;
}

void TakeClock::start(int64_t originUs) {
    std::lock_guard lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    m_originUs = originUs;
}

bool TakeClock::started() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

int64_t TakeClock::originUs() const {
    std::lock_guard lock(m_mutex);
    return m_originUs;
}

void TakeClock::pause(int64_t atUs) {
    std::lock_guard lock(m_mutex);
    if (m_paused)
        return;
    m_paused = true;
    m_pauseStartUs = atUs;
}

void TakeClock::resume(int64_t atUs) {
    std::lock_guard lock(m_mutex);
    if (!m_paused)
        return;
    m_paused = false;
    if (atUs > m_pauseStartUs)
        m_pausedTotalUs += atUs - m_pauseStartUs;
}

bool TakeClock::paused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

int64_t TakeClock::pausedTotalUs() const {
    std::lock_guard lock(m_mutex);
    return m_pausedTotalUs;
}

int64_t TakeClock::elapsedUs(int64_t atUs) const {
    std::lock_guard lock(m_mutex);
    if (!m_started)
        return 0;
    // A query inside a running pause is held at its start. With origin 1000 and a pause from 3000
    // to 5000, asking for 4000 during the pause gives 2000, and asking for 6000 afterwards gives
    // 6000 - 1000 - 2000 = 3000.
    if (m_paused && atUs > m_pauseStartUs)
        atUs = m_pauseStartUs;
    return atUs - m_originUs - m_pausedTotalUs;
}

} // namespace sc
