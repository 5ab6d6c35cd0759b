// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace sc {

// How fastInflateZlib() ended.
enum class InflateOutcome {
    // The stream ended, its Adler-32 matched, and `produced` bytes were written.
    Done,
    // The output was filled before the stream ended; whatever followed needed
    // more room and was left unread.
    Full,
    // Anything else: damage, a truncated stream, a preset dictionary, a
    // checksum that does not match. The caller asks zlib for the final word.
    Refused,
};

// Inflates one zlib stream (RFC 1950) into out[0, capacity). Screen pictures
// deflate mostly into copies of the pixel or byte just before (distances 1 to
// 4) and of the row above; those are written 16 bytes at a time, where general
// inflaters copy short distances byte by byte. Never reads outside
// in[0, inSize) nor writes outside out[0, capacity).
InflateOutcome fastInflateZlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity,
                               size_t* produced = nullptr);

} // namespace sc
