// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sibling_program.h"

#include "platform/user_folders.h"
#include "test_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A program that writes each of its arguments on a line of `out`.
fs::path writeEcho(const test::TempDir& dir, const fs::path& out) {
    // The script writes to a ".part" file and then renames it. waitForFile takes the existence of
    // `out` as the sign that the output is complete, so writing to `out` directly could let the
    // test read half of it.
    const fs::path program = dir / "echo-args";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                           << out.string() << ".part'\nmv '" << out.string() << ".part' '"
                           << out.string() << "'\n";
    ::chmod(program.c_str(), 0700);
    return program;
}

// Polls 500 times at 10 ms, so about 5 seconds at most. If the file never appears the stream does
// not open and the result is an empty string, which makes the caller's comparison fail instead of
// hanging the test.
std::string waitForFile(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SiblingProgram, ArgumentsArriveAsTheyAreWithoutAShell) {
    test::TempDir dir;
    const fs::path out = dir / "args.txt";
    const fs::path program = writeEcho(dir, out);
    // The name holds spaces, quotes, a semicolon and a command substitution. A shell would split
    // or run parts of it; as one untouched argument it comes back as a single line.
    const std::string video = (dir / "my movie \"final\"; rm -rf x $(id).mp4").string();
    ASSERT_TRUE(startProgram(program, {video, "second"}));
    EXPECT_EQ(waitForFile(out), video + "\nsecond\n");
}

TEST(SiblingProgram, AMissingOrNonProgramFileStartsNothing) {
    test::TempDir dir;
    const Status missing = startProgram(dir / "nothing", {});
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.kind(), ErrorKind::Missing);
    EXPECT_NE(missing.message().find("not installed"), std::string::npos);
    // The stream creates an ordinary text file without execute permission, so this covers a file
    // that exists but cannot be run.
    std::ofstream(dir / "plain") << "text";
    EXPECT_FALSE(startProgram(dir / "plain", {}));
    EXPECT_FALSE(siblingProgramExists("no-such-program-beside-the-tests"));
}

TEST(SiblingProgram, SiblingsAreLookedForBesideTheRunningProgram) {
    EXPECT_EQ(siblingProgramPath(kUploaderProgram), executableFolder() / "uplinker");
    EXPECT_EQ(siblingProgramPath(kConverterProgram).filename(), "reelcast");
}

} // namespace
} // namespace sc
