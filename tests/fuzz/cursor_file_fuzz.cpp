// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the cursor, icon and animated cursor readers.
#include "common/cursor_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QImage picture;
    int hotX = 0, hotY = 0;
    sc::readCursorData(data, size, picture, hotX, hotY);
    sc::readAnimatedCursorData(data, size, picture, hotX, hotY);
    return 0;
}
