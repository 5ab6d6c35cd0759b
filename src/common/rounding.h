// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sc {

// The nearest 32-bit integer, halves to even, kept within the 32-bit range;
// 0 for NaN.
inline int32_t roundToInt(double v) {
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

} // namespace sc
