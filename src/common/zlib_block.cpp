// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/zlib_block.h"

#include "common/fast_inflate.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

namespace sc {

std::vector<uint8_t> zlibCompress(const void* data, size_t size, int level) {
    uLongf bound = compressBound(uLong(size));
    std::vector<uint8_t> out(bound);
    static const Bytef empty = 0;
    const Bytef* src = size ? static_cast<const Bytef*>(data) : &empty;
    if (compress2(out.data(), &bound, src, uLong(size), level) != Z_OK)
        return {};
    out.resize(bound);
    return out;
}

bool zlibInflateExact(const uint8_t* data, size_t size, uint8_t* out, size_t expected) {
    // Callers cap `expected` far below 4 GiB; the input is fed in chunks.
    if (expected > UINT_MAX)
        return false;
    // Our own inflater is several times faster on screen pictures; anything it
    // does not accept outright (damage, a truncated stream) is left to zlib,
    // which gives the final answer.
    if (expected > 0) {
        size_t produced = 0;
        const InflateOutcome outcome = fastInflateZlib(data, size, out, expected, &produced);
        if (outcome == InflateOutcome::Full ||
            (outcome == InflateOutcome::Done && produced == expected))
            return true;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    uint8_t sink = 0; // with nothing expected, one byte tells whether data follows
    zs.next_out = expected ? out : &sink;
    zs.avail_out = expected ? uInt(expected) : 1;
    size_t fed = 0;
    int rc = Z_OK;
    while (rc == Z_OK && zs.avail_out > 0) {
        if (zs.avail_in == 0) {
            if (fed == size)
                break;
            uInt chunk = uInt(std::min<size_t>(size - fed, UINT_MAX));
            zs.next_in = const_cast<Bytef*>(data + fed);
            zs.avail_in = chunk;
            fed += chunk;
        }
        rc = inflate(&zs, Z_NO_FLUSH);
    }
    bool filled = zs.avail_out == 0;
    inflateEnd(&zs);
    if (expected == 0)
        return rc == Z_STREAM_END || filled;
    return filled && (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR);
}

} // namespace sc
