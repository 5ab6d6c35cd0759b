// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;

TEST(AtomicFile, ReplacesContentOnlyOnCommit) {
    test::TempDir dir;
    auto target = dir / "f.bin";
    test::writeFile(target, {1, 2, 3});
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.write(std::vector<uint8_t>{9, 9}));
        // destroyed without commit: the old content stays
    }
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(writeFileAtomically(target, std::vector<uint8_t>{7}));
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{7}));
    // no temporary files are left behind
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(AtomicFile, CommitWithoutWaitingForTheDiskReplacesTheFileWhole) {
    test::TempDir dir;
    auto target = dir / "f.bin";
    test::writeFile(target, {1, 2, 3});
    AtomicFile f(target);
    ASSERT_TRUE(f.write(std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(f.commit(false));
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AtomicFile, FailsInMissingFolder) {
    test::TempDir dir;
    AtomicFile f(dir / "no" / "f.bin");
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.commit());
    EXPECT_FALSE(f.error().empty());
}
