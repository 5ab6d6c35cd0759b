// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc {

// zlib's default level, used by stored pictures and frame blocks.
constexpr int kZlibDefaultLevel = 6;

// One zlib stream (RFC 1950) of the bytes. Never fails for sane sizes.
std::vector<uint8_t> zlibCompress(const void* data, size_t size, int level = kZlibDefaultLevel);

// Inflates one zlib stream into exactly `expected` bytes at `out`. False when
// the data is not valid zlib, ends early, or holds fewer than `expected`
// bytes; never writes past out + expected. Bytes beyond `expected` are
// ignored, as the stored formats only promise at least that many.
bool zlibInflateExact(const uint8_t* data, size_t size, uint8_t* out, size_t expected);

} // namespace sc
