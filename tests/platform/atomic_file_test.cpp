// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"
#include "test_support.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sc;

TEST(AtomicFile, ReplacesContentOnlyOnCommit) {
    test::TempDir dir;
    auto target = dir / "f.bin";
    test::writeFile(target, {1, 2, 3});
    {
        // The inner scope ends the writer's life before the target is read, so its destructor has
        // run by then.
        AtomicFile f(target);
        ASSERT_TRUE(f.write(std::vector<uint8_t>{9, 9}));
        // destroyed without commit: the old content stays
    }
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(writeFileAtomically(target, std::vector<uint8_t>{7}));
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{7}));
    // no temporary files are left behind
    int files = 0;
    // Counts everything in the folder, which covers both the abandoned write and the committed
    // one.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(AtomicFile, CommitWithoutWaitingForTheDiskReplacesTheFileWhole) {
    test::TempDir dir;
    auto target = dir / "f.bin";
    test::writeFile(target, {1, 2, 3});
    // This writer stays alive to the end of the test, so the single folder entry counted below
    // shows that the commit itself leaves no temporary, not the destructor.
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
    // A failed open does not throw. It is kept as the writer's status, and commit() returns that
    // same status instead of a new error.
    AtomicFile f(dir / "no" / "f.bin");
    EXPECT_FALSE(f.isOpen());
    const Status committed = f.commit();
    EXPECT_FALSE(committed);
    EXPECT_EQ(committed.kind(), ErrorKind::Io);
    EXPECT_EQ(committed, f.status());
}

namespace {

// Sorted, because directory_iterator gives entries in no particular order and the tests compare
// whole lists.
std::vector<std::string> names(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(AtomicFile, AWriterKilledMidwayLeavesNoFileBehind) {
    test::TempDir dir;
    const auto target = dir / "p.psc";
    test::writeFile(target, {1, 2, 3});
    // Lets the child report that its data is written, so the kill cannot come before there is
    // anything to leave behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        AtomicFile f(target);
        f.write(std::vector<uint8_t>(100000, 7));
        char c = 'W';
        (void)!::write(ready[1], &c, 1);
        pause(); // killed here, halfway through the save
        // _exit skips destructors and exit handlers, so the child would not delete the folder it
        // shares with the parent or go on running tests.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // SIGKILL cannot be caught and no destructor runs, so a temporary with a name in the folder
    // would still be there.
    kill(pid, SIGKILL);
    // Once the child is reaped its descriptors are closed, and only then is the folder's content
    // final.
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"p.psc"});
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(AtomicFile, StaleTemporariesOfDeadWritersGoAndLiveOnesStay) {
    test::TempDir dir;
    const auto target = dir / "p.psc";
    test::writeFile(target, {1});
    // Left by writers that died: nobody holds them locked.
    test::writeFile(dir / "p.psc.tmp-AbC123", {2});
    test::writeFile(dir / "p.psc.tmp-zzzzzz", {3});
    // A live writer's file, locked through its own descriptor.
    test::writeFile(dir / "p.psc.tmp-LIVE01", {4});
    // A flock belongs to the open file description. Another open of the same file conflicts with
    // it even within one process, so this test can play the live writer itself.
    const int live = ::open((dir / "p.psc.tmp-LIVE01").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    // Names that only look alike, and a link that must not be followed.
    test::writeFile(dir / "p.psc.tmp-1234567", {5});
    // The name above has seven characters after the dash instead of six, and this one belongs to a
    // different target.
    test::writeFile(dir / "q.psc.tmp-AbC123", {6});
    test::writeFile(dir / "other", {7});
    std::filesystem::create_symlink(dir / "other", dir / "p.psc.tmp-LINK01");

    EXPECT_EQ(removeStaleTemporaries(target), 2);
    EXPECT_EQ(names(dir.path()),
              (std::vector<std::string>{"other", "p.psc", "p.psc.tmp-1234567", "p.psc.tmp-LINK01",
                                        "p.psc.tmp-LIVE01", "q.psc.tmp-AbC123"}));
    // Closing the descriptor drops the lock, so the same file now counts as stale and the second
    // pass removes exactly that one.
    close(live);
    EXPECT_EQ(removeStaleTemporaries(target), 1);
    // Both passes met the link, and the file it points to is still intact.
    EXPECT_EQ(test::readFile(dir / "other"), std::vector<uint8_t>{7});
}

TEST(AtomicFile, AFullFileSystemIsNamedAndTheTargetKeepsItsContent) {
    test::SmallFileSystem disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const auto target = disk / "f.bin";
    test::writeFile(target, {1, 2, 3});
    // 200 KB cannot fit on a 64 KB disk, while the three old bytes do. The write fails partway,
    // and the message has to name the target rather than a temporary.
    const Status written = writeFileAtomically(target, std::vector<uint8_t>(200 * 1024, 9));
    EXPECT_EQ(written.message(), "cannot write " + target.string() + ": No space left on device");
    EXPECT_EQ(test::readFile(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(names(disk.path()), std::vector<std::string>{"f.bin"});
}
