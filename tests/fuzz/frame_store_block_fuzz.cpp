// SPDX-License-Identifier: GPL-3.0-or-later
// Frame-store blocks decoded from an arbitrary data file. Input: width and
// height (1..32 each), a flags byte (bit 0: palette format), then the data
// file. The index is derived from the blocks' own headers: a key record,
// then changed-rectangle records of two rectangles each.
#include "common/byte_order.h"
#include "common/frame_store.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace sc;

// Stores the input as the data file of a TKFMFile, builds up to 64 index records over it and
// requests every picture in two passes. The index stays within the file while the block contents
// are arbitrary. The pictures are not compared with anything; a crash is what counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int w = 1 + data[0] % 32;
    const int h = 1 + data[1] % 32;
    const uint8_t format = data[2] & 1 ? TKFrameRecord::kFormatPalette : TKFrameRecord::kFormatRaw;
    const uint8_t* file = data + 3;
    const size_t fileSize = size - 3;

    const std::string base = "/tmp/sc-fuzz-frame-block-" + std::to_string(getpid());
    TKFMFile fm;
    fm.setFileName(base);
    if (FILE* f = std::fopen(fm.dataFilePath().c_str(), "wb")) {
        std::fwrite(file, 1, fileSize, f);
        std::fclose(f);
    } else {
        return 0;
    }

    size_t at = 0;
    double time = 1.0;
    while (at + 8 <= fileSize && fm.count() < 64) {
        const int64_t r = getLE<int32_t>(file + at);
        const int64_t z = getLE<int32_t>(file + at + 4);
        TKFrameRecord rec;
        rec.kind = fm.count() == 0 ? TKFrameRecord::kKey : TKFrameRecord::kChanged;
        rec.time = time;
        rec.offset = int64_t(at);
        // The size is at least 8, so the loop always advances, and never runs past the file. With
        // 60 bytes left, z = 100 gives 60 and z = -5 gives 8. The 64-bit sum cannot overflow for a
        // large z.
        rec.size = int32_t(std::min<int64_t>(std::max<int64_t>(z, 0) + 8, int64_t(fileSize - at)));
        rec.format = format;
        rec.width = w;
        rec.height = h;
        if (rec.kind == TKFrameRecord::kChanged) {
            // An odd height makes the rectangles share a row: for h = 5 they cover rows 0 to 2 and
            // 2 to 4.
            const int half = (h + 1) / 2;
            TKFrameRect top{0, 0, w, half, 0, 0, false};
            TKFrameRect rest{0, h / 2, w, h, 0, 0, false};
            if (format == TKFrameRecord::kFormatRaw) {
                top.payloadSize = w * half * 4;
                rest.payloadOffset = top.payloadSize;
                rest.payloadSize = w * (h - h / 2) * 4;
            } else {
                // The r bytes are split between the two rectangles: 101 gives 50 and 51, and a
                // negative r counts as 0.
                top.payloadSize = int32_t(std::max<int64_t>(r, 0) / 2);
                rest.payloadOffset = top.payloadSize;
                rest.payloadSize = int32_t(std::max<int64_t>(r, 0) - top.payloadSize);
            }
            rec.rects = {top, rest};
        }
        fm.records().push_back(rec);
        at += size_t(rec.size);
        time += 1.0;
    }

    QImage picture;
    // Going backwards asks for changed records before their predecessors; the forward pass then
    // starts with a cleared cache.
    for (int i = fm.count() - 1; i >= 0; --i)
        (void)fm.getFrame(picture, i);
    fm.clearCache();
    for (int i = 0; i < fm.count(); ++i)
        (void)fm.getFrame(picture, i);
    fm.closeDataFile();
    std::remove(fm.dataFilePath().c_str());
    return 0;
}
