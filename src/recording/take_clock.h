// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>

namespace sc {

// Frames per second of every time stamp of a take.
inline constexpr int kTakeFrameRate = 30;

// The frame time of a moment `elapsedMs` into a take (pauses not counted):
// elapsed x 30 taken as an unsigned 32-bit number, divided by 1000, plus 1,
// not rounded; 1000 ms give 31.0 and 10 ms give 1.3. Negative elapsed times
// count as 0.
double takeFrameTime(int64_t elapsedMs);

// The one clock of a take, shared by its recorders: where the take started
// on the monotonic clock and how long it was paused, so that frames, cursor
// points and sound of the same moment get the same take time. Thread-safe.
class TakeClock {
public:
    // Sets the start once; later calls change nothing. Microseconds on the
    // monotonic clock (monotonicUs()).
    void start(int64_t originUs);
    bool started() const;
    int64_t originUs() const;

    // Idempotent: pausing a paused clock (or resuming a running one) does
    // nothing, so every recorder of the take may forward the same request.
    void pause(int64_t atUs);
    void resume(int64_t atUs);
    bool paused() const;
    // Length of the pauses that ended, in microseconds.
    int64_t pausedTotalUs() const;

    // Time into the take at a moment of the monotonic clock, pauses not
    // counted; inside a pause, the time at which it began. Before the start
    // (or when not started) a negative value or 0.
    int64_t elapsedUs(int64_t atUs) const;
    int64_t elapsedMs(int64_t atUs) const { return floorDiv(elapsedUs(atUs), 1000); }
    double frameTime(int64_t atUs) const { return takeFrameTime(elapsedMs(atUs)); }

private:
    static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    mutable std::mutex m_mutex;
    bool m_started = false;
    int64_t m_originUs = 0;
    bool m_paused = false;
    int64_t m_pauseStartUs = 0;
    int64_t m_pausedTotalUs = 0;
};

} // namespace sc
