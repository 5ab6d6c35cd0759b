// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

// Path types of a cursor motion, which the canvas draws as given.
inline constexpr uint8_t kPathStraight = 0;
inline constexpr uint8_t kPathConcave = 1;
inline constexpr uint8_t kPathConvex = 2;
inline constexpr uint8_t kPathCustom = 3;

} // namespace sc
