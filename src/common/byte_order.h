// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace sc {

// Little-endian values in byte buffers. Every stored number goes through
// these, never through a cast of a struct.
template <typename T> inline void putLE(std::vector<uint8_t>& out, T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites sizeof(T) bytes at p.
template <typename T> inline void putLEAt(uint8_t* p, T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = uint8_t(v >> (8 * i));
}

template <typename T> inline T getLE(const uint8_t* p) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= U(U(p[i]) << (8 * i));
    return static_cast<T>(v);
}

} // namespace sc
