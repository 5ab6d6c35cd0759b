// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacks arbitrary bytes as a project pack into a scratch folder and reads
// their header.
#include "common/pack_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// One scratch folder per process, removed at exit.
struct Scratch {
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "sc-fuzz-pack-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

const fs::path& scratch() {
    static const Scratch s;
    return s.dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path source = scratch() / "in.psc";
    const fs::path out = scratch() / "out";
    {
        std::ofstream f(source, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    sc::TPackFiles pack;
    (void)pack.unpack(source, out);
    (void)pack.readHeader(source, sc::TPackFiles::kReadMovieLength);
    (void)pack.readHeader(source, sc::TPackFiles::kReadThumbnail);
    std::error_code ec;
    fs::remove_all(out, ec);
    return 0;
}
