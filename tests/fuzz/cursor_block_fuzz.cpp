// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the input as a cursor file (".fmc"), then asks the cursor where it is
// at every frame, edits it and checks that what it writes reads back the
// same.
#include "model/cursor_path.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& inputPath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("cursor_block_fuzz_" + std::to_string(getpid()) + ".fmc");
    return path;
}

std::vector<uint8_t> blockOf(sc::TKCursors& c) {
    sc::TKStream s;
    c.saveToStream(s);
    return s.bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& path = inputPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    sc::TKCursors c;
    const bool loaded = c.loadFromFile(path).ok();
    std::filesystem::remove(path);
    if (!loaded)
        return 0;

    // What is written reads back and writes the same bytes again.
    const std::vector<uint8_t> first = blockOf(c);
    sc::TKCursors again;
    sc::TKStream s;
    s.setBytes(first);
    if (!again.loadFromStream(s) || blockOf(again) != first)
        __builtin_trap();

    int lastFrame = 0;
    for (int i = 0; i < c.groupCount(); ++i)
        if (const sc::TKPoint* p = c.getGroup(i)->lastPoint())
            lastFrame = std::max(lastFrame, std::min(p->getFrame(), 2000));
    for (int f = -1; f <= lastFrame + 1; ++f) {
        c.setCurrentFrame(f);
        c.getRestPosition(f);
        (void)c.getCurrentPointerBitmap();
    }

    sc::TKCursors other;
    const int mid = lastFrame / 2;
    c.splitGroup(0, mid);
    c.mergeAdjacentGroups();
    c.deleteFrameRange(mid / 2, mid, true);
    c.splitAtFrame(mid / 2, other);
    c.appendFrom(mid, other);
    int frame = mid;
    c.addMotion(10, 10, frame);
    c.removeShortMotions();
    for (int f = 0; f <= lastFrame; ++f)
        c.getPointAt(f);
    blockOf(c);
    return 0;
}
