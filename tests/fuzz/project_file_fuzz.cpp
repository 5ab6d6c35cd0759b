// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a stream file, then as the settings file and as
// the scene index of a project.
#include "common/typed_stream.h"
#include "model/project.h"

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
        std::string tmpl = (fs::temp_directory_path() / "sc-fuzz-project-XXXXXX").string();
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
    const fs::path file = scratch() / "project.sc";
    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    sc::TKStream stream;
    if (!stream.loadFromFile(file))
        return 0;
    sc::TKProjectSettings settings;
    sc::TKProjectReadNotes notes;
    if (sc::readProjectSettings(stream, settings, &notes)) {
        // What was read must write again.
        sc::TKStream out;
        sc::writeProjectSettings(out, settings);
    }
    stream.setPosition(0);
    stream.clearFailed();
    std::vector<sc::TKSceneIndexEntry> entries;
    (void)sc::readSceneIndex(stream, entries);
    return 0;
}
