// SPDX-License-Identifier: GPL-3.0-or-later
// Our inflater against zlib on arbitrary streams. Input: the output room
// (16-bit little-endian, plus one), then the zlib stream. Whatever the
// inflater accepts, zlib must accept with the same bytes.
#include "common/fast_inflate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

using namespace sc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t room = (size_t(data[0]) | size_t(data[1]) << 8) + 1;
    const uint8_t* stream = data + 2;
    const size_t streamSize = size - 2;

    std::vector<uint8_t> out(room);
    size_t produced = 0;
    const InflateOutcome outcome = fastInflateZlib(stream, streamSize, out.data(), room, &produced);
    if (outcome == InflateOutcome::Refused || produced != room)
        return 0;

    std::vector<uint8_t> ref(room);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return 0;
    zs.next_in = const_cast<Bytef*>(stream);
    zs.avail_in = uInt(streamSize);
    zs.next_out = ref.data();
    zs.avail_out = uInt(room);
    int rc = Z_OK;
    while (rc == Z_OK && zs.avail_out > 0)
        rc = inflate(&zs, Z_NO_FLUSH);
    const bool filled = zs.avail_out == 0;
    inflateEnd(&zs);
    if (!filled || !(rc == Z_OK || rc == Z_BUF_ERROR || rc == Z_STREAM_END))
        std::abort(); // accepted a stream zlib refuses
    if (std::memcmp(out.data(), ref.data(), room) != 0)
        std::abort(); // other bytes than zlib's
    return 0;
}
