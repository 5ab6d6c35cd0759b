// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the input as a ".sc" stream file, then reads typed values from it,
// each preceded by a byte that picks the kind, the way record readers walk a
// stream of unknown content.
#include "common/typed_stream.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& inputPath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("stream_file_fuzz_" + std::to_string(getpid()) + ".sc");
    return path;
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
    sc::TKStream s;
    const bool loaded = s.loadFromFile(path).ok();
    std::filesystem::remove(path);
    if (!loaded)
        return 0;
    for (int step = 0; step < 4096 && s.remaining() > 0 && !s.failed(); ++step) {
        switch (s.readByte() % 12) {
        case 0:
            s.readBoolean();
            break;
        case 1:
            s.readWord();
            break;
        case 2:
            s.readSmallInt();
            break;
        case 3:
            s.readInteger();
            break;
        case 4:
            s.readCardinal();
            break;
        case 5:
            s.readInt64();
            break;
        case 6:
            s.readReal();
            break;
        case 7:
            s.readDouble();
            break;
        case 8:
            s.readString();
            break;
        case 9:
            s.readRawString();
            break;
        case 10: {
            QImage img;
            if (s.readBitmap(img) && !img.isNull()) {
                // A picture read back must store and read again unchanged.
                sc::TKStream copy;
                copy.writeBitmap(img);
                copy.setPosition(0);
                QImage again;
                if (!copy.readBitmap(again) || again != img)
                    __builtin_trap();
            }
            break;
        }
        default:
            s.isObjectTagNext();
            break;
        }
    }
    return 0;
}
