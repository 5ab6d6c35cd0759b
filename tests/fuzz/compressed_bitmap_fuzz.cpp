// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the compressed and raw picture readers.
#include "common/byte_order.h"
#include "common/compressed_bitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QImage picture;
    (void)sc::decodeCompressedBitmap(data, size, picture);
    (void)sc::decodeRawBitmap(data, size, picture);
    // The same bytes as a bare block, with the size taken from the front.
    if (size >= 8)
        (void)sc::decodeCompressedBlock(data + 8, size - 8, sc::getLE<int32_t>(data),
                                        sc::getLE<int32_t>(data + 4), picture);
    return 0;
}
