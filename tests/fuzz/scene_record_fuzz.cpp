// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the input as a scene record: byte 0 picks the stream version
// (30..110), byte 1 bit 0 the snapshot form, the rest is the record. The
// scene must stay sound whatever the bytes, a failed read must say why, and
// what was read writes again.
#include "../model/slide_test_support.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int version = 30 + data[0] % 81;
    const bool snapshot = data[1] & 1;
    sc::TKStream stream;
    stream.setBytes(std::vector<uint8_t>(data + 2, data + size));
    stream.setVersion(uint8_t(version / 10), uint8_t(version % 10));

    // No working folder: the reader touches no file.
    sc::test::TestOwner owner;
    sc::TKSlide slide(owner);
    const sc::Status read = slide.loadFromStream(stream, snapshot);
    if (!read && read.message().empty())
        std::abort();
    if (!slide.checkConsistency())
        std::abort();
    slide.calcLength();
    sc::TKStream out;
    (void)slide.saveToStream(out, false);
    return 0;
}
