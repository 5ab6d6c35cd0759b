// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/transfer_folder.h"

#include "publishing_test_support.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;

// Checks how finished outputs are copied into a target folder: a full copy, a cancelled one, a
// blocked target file and a missing folder. Each test builds its own pair of source and target
// folders, runs copyToFolder with a recording progress object, then compares the files on disk
// with the recorded tasks, questions and errors. The contents come from a seeded byte pattern, so
// old and new versions of a file can be told apart.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    // The sum wraps at 256, so seed 3 starts 3, 34, 65 and the pattern repeats after 256 bytes.
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 31 + seed);
    return b;
}

// A work folder with two files and a nested folder, beside an empty target. Both vanish with the
// TempDir.
struct Folders {
    Folders() {
        fs::create_directories(source / "player" / "sub");
        fs::create_directories(target);
        test::writeFile(source / "page.html", bytes(100, 1));
        // 3 MiB, large enough that the copy takes several chunks and can be cancelled inside this
        // file.
        test::writeFile(source / "movie.swf", bytes(3 << 20, 2));
        test::writeFile(source / "player" / "a.js", bytes(10, 3));
        test::writeFile(source / "player" / "sub" / "b.wasm", bytes(20, 4));
    }
    // The order matters to the tests: page.html is copied first, then the movie, then the folder
    // as a single entry.
    std::vector<fs::path> outputs() const {
        return {source / "page.html", source / "movie.swf", source / "player"};
    }
    // Declared first because source and target are built from it, and members are initialised in
    // order of declaration.
    test::TempDir dir;
    fs::path source = dir / "work";
    fs::path target = dir / "out";
};

TEST(TransferFolder, CopiesFilesAndFoldersWithByteProgress) {
    Folders f;
    test::writeFile(f.target / "movie.swf", bytes(5, 9)); // replaced
    // What an export killed halfway left behind: its process is gone.
    fs::create_directories(f.target / ".sc-export-999999999-Ab12Cd" / "player");
    // The number in the folder name is far above the highest process number Linux gives out, so no
    // running process can match it.
    test::writeFile(f.target / ".sc-export-999999999-Ab12Cd" / "movie.swf", bytes(9, 1));
    RecordingProgress progress;
    // The total has to be known before the copy, or the bar could not be worked out as a
    // percentage.
    progress.setBytesTotal(outputsSize(f.outputs()));
    EXPECT_EQ(progress.bytesTotal(), 100 + (3 << 20) + 10 + 20);
    ASSERT_TRUE(copyToFolder(f.outputs(), f.target.string() + "/", progress));
    EXPECT_TRUE(progress.errors.empty());
    // Several outputs give the plural task name; MissingFolder passes one and gets "copy file".
    EXPECT_EQ(progress.tasks, (std::vector<std::string>{"copy files"}));
    EXPECT_EQ(progress.endedTasks, 1);
    EXPECT_EQ(test::readFile(f.target / "movie.swf"), bytes(3 << 20, 2));
    EXPECT_EQ(test::readFile(f.target / "page.html"), bytes(100, 1));
    EXPECT_EQ(test::readFile(f.target / "player" / "sub" / "b.wasm"), bytes(20, 4));
    ASSERT_FALSE(progress.bars.empty());
    // The bar may pause but must not run backwards, also where one file ends and the next starts.
    EXPECT_TRUE(std::is_sorted(progress.bars.begin(), progress.bars.end()));
    EXPECT_EQ(progress.bars.back(), 100);
    // Nothing but the outputs is left in the folder, nor what the killed
    // export left.
    int entries = 0;
    // The iterator does not descend and does list dot names, so player counts once and a leftover
    // hidden folder would raise the count above 3.
    for (const auto& e : fs::directory_iterator(f.target)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3);
}

TEST(TransferFolder, CancelKeepsWhatTheFolderHeld) {
    Folders f;
    // Seven bytes that differ from the new movie, so a partly overwritten file would be noticed.
    test::writeFile(f.target / "movie.swf", bytes(7, 5));
    RecordingProgress progress;
    progress.cancelAfter = 1; // during the second chunk of the movie
    EXPECT_FALSE(copyToFolder(f.outputs(), f.target.string() + "/", progress));
    EXPECT_EQ(progress.errors, (std::vector<std::string>{"movie.swf cannot be saved."}));
    EXPECT_EQ(test::readFile(f.target / "movie.swf"), bytes(7, 5));
    EXPECT_FALSE(fs::exists(f.target / "player"));
    // The page was finished before the cancel and may stay; a temporary name would fail here.
    for (const auto& e : fs::directory_iterator(f.target))
        EXPECT_TRUE(e.path().filename() == "movie.swf" || e.path().filename() == "page.html")
            << e.path();
}

TEST(TransferFolder, TargetInUseIsAskedAbout) {
    Folders f;
    const fs::path busy = f.target / "page.html";
    // Binding a Unix socket creates an entry at this path and keeps it in use while fd is open.
    // The path must not exist yet, or bind fails, and it must fit into sun_path.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", busy.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_TRUE(fileInUse(busy));
    EXPECT_FALSE(fileInUse(f.source / "page.html"));
    EXPECT_FALSE(fileInUse(f.target / "missing"));

    RecordingProgress progress;
    progress.retries = 1; // Retry once, then Abort
    EXPECT_FALSE(copyToFolder(f.outputs(), f.target.string() + "/", progress));
    // One question for the first try and one after the retry; Abort then ends the transfer.
    ASSERT_EQ(progress.questions.size(), 2u);
    EXPECT_EQ(progress.questions[0], "Cannot copy page.html.\r\nIt is being used by another "
                                     "program.\r\nClose any programs that might be using the "
                                     "file and try again.");
    EXPECT_EQ(progress.errors, (std::vector<std::string>{"page.html cannot be saved."}));
    // The page comes first in the outputs, so giving up on it also leaves the movie uncopied.
    EXPECT_FALSE(fs::exists(f.target / "movie.swf"));
    ::close(fd);
}

TEST(TransferFolder, MissingFolder) {
    Folders f;
    RecordingProgress progress;
    // The target folder is not created on demand: the task starts, reports the error and returns
    // false.
    EXPECT_FALSE(copyToFolder({f.source / "page.html"}, (f.dir / "nowhere/").string(), progress));
    EXPECT_EQ(progress.tasks, (std::vector<std::string>{"copy file"}));
    EXPECT_EQ(progress.errors, (std::vector<std::string>{"Location does not exist"}));
}

} // namespace
} // namespace sc
