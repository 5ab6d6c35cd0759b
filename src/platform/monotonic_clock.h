// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace sc {

// Milliseconds on the one monotonic clock that input events, hotkeys and
// recorders share (CLOCK_MONOTONIC; never jumps with the wall clock).
inline int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace sc
