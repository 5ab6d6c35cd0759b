// SPDX-License-Identifier: GPL-3.0-or-later
// Extracts arbitrary bytes as the cabinet of an old project. Whatever the
// archive says, nothing lands outside the target folder, a failure says why,
// and what is written stays within the expansion limit.
#include "fuzz_support.h"
#include "model/cab_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& scratch = sc::fuzz::scratchFolder();
    const fs::path cabinet = scratch / "in.cab";
    sc::fuzz::writeInput(cabinet, data, size);
    const fs::path out = sc::fuzz::freshFolder("out");

    if (sc::Status extracted = sc::extractCabinet(cabinet, out);
        !extracted && extracted.message().empty())
        std::abort();

    uint64_t written = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (!entry.is_regular_file())
            std::abort();
        written += entry.file_size();
    }
    if (written > sc::cabinetExpansionLimit(size))
        std::abort();
    for (const auto& entry : fs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename().string();
        if (name != "in.cab" && name != "out")
            std::abort();
    }
    return 0;
}
