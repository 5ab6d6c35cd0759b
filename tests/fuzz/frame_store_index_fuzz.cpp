// SPDX-License-Identifier: GPL-3.0-or-later
// Frame-store index read from arbitrary bytes. The first byte picks the stream
// version (with or without the pixel-format byte); the rest is the index.
#include "common/frame_store.h"

#include <cstdint>
#include <vector>

using namespace sc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    TKStream stream;
    stream.setVersion(data[0] & 1 ? 11 : 9, 0);
    stream.setBytes(std::vector<uint8_t>(data + 1, data + size));
    TKFMFile fm;
    fm.setFileName("/nonexistent/sc-fuzz/frames");
    if (!fm.readIndex(stream))
        return 0;

    const int length = fm.getLength();
    for (int frame : {1, 2, length / 2, length - 1, length, length + 1}) {
        if (frame < 1)
            continue;
        const int a = fm.frameIndexAt(frame);
        const int b = fm.frameIndexAt(frame, true);
        // Start frames are strictly increasing after a read, so the table and
        // the search agree on every frame of the timeline.
        if (a != b)
            __builtin_trap();
        int w = 0, h = 0;
        fm.getFrameSizeAt(frame, w, h);
    }
    for (int frame : {-1, 0})
        fm.frameIndexAt(frame);
    for (int i = -1; i <= fm.count(); ++i) {
        int first = 0, last = 0;
        fm.getFrameRange(i, first, last);
        QImage picture;
        (void)fm.getFrame(picture, i); // no data file: fails cleanly
    }

    // What was read is written back and reads again to the same index.
    TKStream out;
    out.setVersion(11, 0);
    fm.writeIndex(out);
    out.setPosition(0);
    TKFMFile again;
    if (!again.readIndex(out))
        __builtin_trap();
    TKStream out2;
    again.writeIndex(out2);
    if (out2.bytes() != out.bytes())
        __builtin_trap();
    return 0;
}
