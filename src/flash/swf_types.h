// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>

namespace sc {

// A SWF length: 1/20 of a pixel. Every coordinate handed to the writer is in
// twips; callers convert from pixels with fromPixels().
struct Twips {
    static constexpr int32_t kPerPixel = 20;

    int32_t value = 0;

    constexpr Twips() = default;
    constexpr explicit Twips(int32_t twips) : value(twips) {}
    // The product is taken in 64 bits and kept in the 32 of the field, so a
    // pixel count beyond the field's range wraps as the stored field does.
    static constexpr Twips fromPixels(int64_t pixels) { return Twips(int32_t(pixels * kPerPixel)); }

    constexpr int32_t get() const { return value; }
    // Whole pixels, truncated toward zero.
    constexpr int32_t toPixels() const { return value / kPerPixel; }
    // Exact pixels.
    constexpr double pixels() const { return double(value) / kPerPixel; }

    constexpr Twips operator-() const { return Twips(-value); }
    constexpr Twips operator+(Twips o) const { return Twips(value + o.value); }
    constexpr Twips operator-(Twips o) const { return Twips(value - o.value); }
    constexpr Twips& operator+=(Twips o) {
        value += o.value;
        return *this;
    }
    constexpr Twips& operator-=(Twips o) {
        value -= o.value;
        return *this;
    }
    constexpr auto operator<=>(const Twips&) const = default;
};

// Twips of a pixel length in 64 bits, for path arithmetic that sums and
// scales several lengths before a field takes the result.
constexpr int64_t wideTwips(int64_t pixels) {
    return pixels * Twips::kPerPixel;
}

// A 16.16 fixed-point value (65,536 = 1.0), as scale factors and FIXED fields.
struct Fixed16 {
    int32_t raw = 0;

    constexpr Fixed16() = default;
    constexpr explicit Fixed16(int32_t rawValue) : raw(rawValue) {}
    static constexpr Fixed16 one() { return Fixed16(65536); }
    // Nearest value, ties to even.
    static Fixed16 fromDouble(double v) { return Fixed16(int32_t(std::nearbyint(v * 65536.0))); }
    double toDouble() const { return raw / 65536.0; }

    constexpr auto operator<=>(const Fixed16&) const = default;
};

// An 8.8 fixed-point value (256 = 1.0), as colour-transform multiply terms and
// FIXED8 fields. Held wider than the 16-bit field so that an out-of-range value
// reaches the writer's range check instead of wrapping on the way.
struct Fixed8 {
    int32_t raw = 0;

    constexpr Fixed8() = default;
    constexpr explicit Fixed8(int32_t rawValue) : raw(rawValue) {}
    static constexpr Fixed8 one() { return Fixed8(256); }
    static Fixed8 fromDouble(double v) { return Fixed8(int32_t(std::nearbyint(v * 256.0))); }
    double toDouble() const { return raw / 256.0; }

    constexpr auto operator<=>(const Fixed8&) const = default;
};

} // namespace sc
