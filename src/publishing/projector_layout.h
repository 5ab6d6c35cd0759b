// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The layout shared by the projector program (tools/projector) and the
// export's projector writer. The program keeps reserved fields for the
// movie's texts, each right after a 16-byte marker; the writer finds the
// markers by scanning the program file, so the fields may sit anywhere in
// it. After the program come the movie's SWF bytes and the trailer.
namespace sc::projector {

inline constexpr size_t kMarkerSize = 16;
using Marker = std::array<char, kMarkerSize>;

// A marker from a 16-character literal, made at compile time so that the
// program holds each marker only once: in its field block.
consteval Marker marker(const char (&text)[kMarkerSize + 1]) {
    Marker m{};
    for (size_t i = 0; i < kMarkerSize; ++i)
        m[i] = text[i];
    return m;
}

inline constexpr Marker kFlagMarker = marker("SCPROJECTOR:FLAG");
inline constexpr Marker kTitleMarker = marker("SCPROJECTOR:TITL");
inline constexpr Marker kCompanyMarker = marker("SCPROJECTOR:COMP");
inline constexpr Marker kNameMarker = marker("SCPROJECTOR:NAME");
inline constexpr Marker kDescriptionMarker = marker("SCPROJECTOR:DESC");

// Text fields: UTF-16 little-endian, zero-padded, no terminator at full length.
inline constexpr size_t kTextChars = 42;
inline constexpr size_t kDescriptionChars = 109;
inline constexpr size_t kTextBytes = kTextChars * 2;
inline constexpr size_t kDescriptionBytes = kDescriptionChars * 2;

// The flag byte the writer sets: the texts are the movie's.
inline constexpr uint8_t kPatchedFlag = 141;

// Trailer after the SWF: this value, then the SWF's length, both 32-bit
// little-endian.
inline constexpr uint32_t kTrailerMagic = 0xFA123456;
inline constexpr size_t kTrailerSize = 8;

} // namespace sc::projector
