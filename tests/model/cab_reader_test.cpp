// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/cab_reader.h"

#include "project_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::TempDir;
namespace fs = std::filesystem;

namespace {

// 35 KB made by gcab from an index file and 20 MiB of zeros: it expands
// about 600 times.
fs::path expandingCabinet() {
    return test::dataDir() / "fuzz" / "cab_reader" / "expands_600_times.cab";
}

bool folderIsEmpty(const fs::path& folder) {
    return fs::is_empty(folder);
}

} // namespace

// The limit is 200 times the cabinet's size, capped at 2 GiB (2147483648 bytes). 10737418 * 200 =
// 2147483600 still fits under the cap, while one byte more of cabinet would give 2147483800 and is
// cut down to it.
TEST(CabReader, ExpansionLimit) {
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0},
        {1024, 200 * 1024},
        {1800 * 1024, 200ull * 1800 * 1024}, // a 1.8 MB cabinet: 351.6 MB
        {10737418, 2147483600},              // just under the ceiling
        {10737419, 2ull << 30},
        {uint64_t(1) << 40, 2ull << 30},
    };
    for (auto [size, limit] : cases)
        EXPECT_EQ(cabinetExpansionLimit(size), limit) << size;
}

TEST(CabReader, ACabinetThatExpandsTooFarIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    ASSERT_TRUE(fs::is_regular_file(expandingCabinet()));
    // The folder must exist beforehand, because the check for emptiness at the end throws on a
    // missing path.
    fs::create_directories(dir / "out");
    const Status extracted = extractCabinet(expandingCabinet(), dir / "out");
    EXPECT_FALSE(extracted);
    // 200 times about 35 KB gives the 6.9 MB in the message, well below the 20.0 MB the content
    // needs.
    EXPECT_EQ(extracted.message(),
              "the cabinet of 35 KB would expand to 20.0 MB, more than the 6.9 MB an old "
              "project of its size can hold");
    EXPECT_TRUE(folderIsEmpty(dir / "out"));
}

TEST(CabReader, OpeningAnOldProjectThatExpandsTooFarSaysWhyAndLeavesNothing) {
    TempDir dir;
    fs::copy_file(expandingCabinet(), dir / "Old.psc");
    auto project = test::makeProject(dir / "work", dir / "Old.psc");
    const Status loaded = project->loadFromFile();
    EXPECT_FALSE(loaded);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(loaded.message().rfind("Movie cannot be opened: the cabinet of 35 KB would "
                                     "expand to 20.0 MB",
                                     0),
              0u)
        << loaded.message();
    EXPECT_TRUE(folderIsEmpty(dir / "work"));
}
