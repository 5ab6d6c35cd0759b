// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/take_recovery.h"

#include "platform/instance_folder.h"
#include "recording/recording_files.h"
#include "recording/recording_recovery.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "show-crafter";

void put(const fs::path& file, const std::string& text) {
    test::writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string text(const fs::path& file) {
    const std::vector<uint8_t> bytes = test::readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// A take cut off in folder: its session file left unlocked, with a frame
// store file and a file of the project beside it.
void writeCutOffTake(const fs::path& folder, const QRect& area) {
    fs::create_directories(folder);
    TakeSession session;
    ASSERT_TRUE(session.begin(folder, area, 30, 0));
    session.abandon();
    put(folder / "rec.sc60", "frames");
    put(folder / "rec.fmc", "cursor");
    put(folder / "other.bin", "project data");
    ASSERT_TRUE(holdsInterruptedRecording(folder));
}

TEST(TakeRecovery, TakesOfDeadInstancesOutliveTheClearingAndLiveOnesAreLeftAlone) {
    test::TempDir dir;
    const fs::path base = dir / "tmp";
    fs::create_directories(base);
    // Dead without a lock: the take in a project folder of the instance.
    writeCutOffTake(base / "show-crafter-AAAAAA" / "Demo", QRect(10, 20, 320, 200));
    // Dead with a free lock: the take in the instance folder itself.
    writeCutOffTake(base / "show-crafter-BBBBBB", QRect(0, 0, 800, 600));
    put(base / "show-crafter-BBBBBB.lock", "1 2 3");
    // Running: its take is its own business.
    InstanceFolder live;
    ASSERT_TRUE(live.create(base, kProgram));
    writeCutOffTake(live.path() / "Live", QRect(0, 0, 100, 100));
    // Dead, nothing recorded.
    fs::create_directories(base / "show-crafter-CCCCCC" / "Empty");

    const std::vector<fs::path> aside = setAsideInterruptedTakes(base, kProgram);
    ASSERT_EQ(aside.size(), 2u);
    InstanceFolder::clearDeadInstances(base, kProgram);
    EXPECT_FALSE(fs::exists(base / "show-crafter-AAAAAA"));
    EXPECT_FALSE(fs::exists(base / "show-crafter-CCCCCC"));
    EXPECT_TRUE(holdsInterruptedRecording(live.path() / "Live"));
    for (const fs::path& take : aside)
        EXPECT_EQ(text(take / "rec.sc60"), "frames") << take;

    const fs::path kept = dir / "data" / "Recovered";
    const std::vector<fs::path> takes = keepSetAsideTakes(aside, kept);
    ASSERT_EQ(takes.size(), 2u);
    std::vector<QSize> sizes;
    for (const fs::path& take : takes) {
        EXPECT_EQ(take.parent_path(), kept);
        EXPECT_EQ(text(take / "rec.sc60"), "frames");
        sizes.push_back(keptTakeSize(take));
    }
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), QSize(320, 200)), sizes.end());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), QSize(800, 600)), sizes.end());
    for (const fs::path& take : aside)
        EXPECT_FALSE(fs::exists(take));
    // A later start finds the same kept takes and nothing new.
    EXPECT_EQ(keepSetAsideTakes(setAsideInterruptedTakes(base, kProgram), kept), takes);

    // The project's import finds the take's own files, nothing else.
    const fs::path work = dir / "work";
    ASSERT_TRUE(copyTakeInto(takes[0], work));
    EXPECT_EQ(text(work / "rec.sc60"), "frames");
    EXPECT_EQ(text(work / "rec.fmc"), "cursor");
    EXPECT_FALSE(fs::exists(work / "other.bin"));
    EXPECT_FALSE(fs::exists(work / "take.size"));
    EXPECT_TRUE(fs::exists(takes[0] / "rec.sc60")) << "the kept copy stays";

    EXPECT_TRUE(discardKeptTake(takes[0]));
    EXPECT_EQ(keepSetAsideTakes({}, kept), std::vector<fs::path>{takes[1]});
}

TEST(TakeRecovery, WithoutAKeptFolderTheTakeStaysSetAside) {
    test::TempDir dir;
    const fs::path base = dir / "tmp";
    writeCutOffTake(base / "show-crafter-DDDDDD", QRect(0, 0, 64, 48));
    const std::vector<fs::path> aside = setAsideInterruptedTakes(base, kProgram);
    ASSERT_EQ(aside.size(), 1u);
    const std::vector<fs::path> takes = keepSetAsideTakes(aside, {});
    ASSERT_EQ(takes, aside);
    InstanceFolder::clearDeadInstances(base, kProgram);
    EXPECT_TRUE(fs::exists(aside[0] / "rec.sc60"));
    // The next start offers it again.
    EXPECT_EQ(setAsideInterruptedTakes(base, kProgram), aside);
}

// Keeping a take on another file system copies it whole before the set-aside
// folder goes.
TEST(TakeRecovery, AcrossFileSystemsTheTakeIsCopiedBeforeItsFolderGoes) {
    test::TempDir dir;
    const fs::path other = fs::path("/dev/shm") / ("sc-take-test-" + std::to_string(::getpid()));
    struct stat a {
    }, b{};
    if (::stat(dir.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to keep the take on";
    const fs::path base = dir / "tmp";
    writeCutOffTake(base / "show-crafter-EEEEEE" / "Demo", QRect(0, 0, 64, 48));
    const std::vector<fs::path> aside = setAsideInterruptedTakes(base, kProgram);
    ASSERT_EQ(aside.size(), 1u);
    const std::vector<fs::path> takes = keepSetAsideTakes(aside, other);
    std::error_code ec;
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].parent_path(), other);
    EXPECT_EQ(text(takes[0] / "rec.sc60"), "frames");
    EXPECT_EQ(text(takes[0] / "other.bin"), "project data");
    EXPECT_FALSE(fs::exists(aside[0]));
    EXPECT_FALSE(fs::exists(takes[0].string() + ".partial"));
    fs::remove_all(other, ec);
}

TEST(TakeRecovery, TakeFilesAreTheRecordersAndTheImportsNotTheProjects) {
    const struct {
        const char* name;
        bool take;
    } cases[] = {
        {"rec.sc60", true},          {"rec.sc60h", true},    {"rec.fmc", true},
        {"rec.mrk", true},           {"rec.wav", true},      {"recsc.wav", true},
        {"rec-recovered.wav", true}, {"rec.session", true},  {"4 scene 2-1.cap", true},
        {"take.size", true},         {"1.sc", false},        {"1.sc60", false},
        {"1s1.mp3", false},          {"project.sc", false},  {"u3.sc", false},
        {"sound.mp3", false},        {"capture.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTakeFile(c.name), c.take) << c.name;
}

// A working folder after an import that failed: the take, a sound the
// import kept, take-shot pictures, and files of the project itself.
// Whether a working folder still holds files of a take.
bool holdsTakeFiles(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (isTakeFile(e.path().filename().string()))
            return true;
    return false;
}

void writeFailedImport(const fs::path& work) {
    fs::create_directories(work);
    put(work / "rec.sc60", "frames");
    put(work / "rec.sc60h", "broken index");
    put(work / "rec.fmc", "cursor");
    put(work / "rec-recovered.wav", "narration");
    put(work / "2 scene.cap", "shot");
    put(work / "1.sc60", "a scene of the project");
    put(work / "project.sc", "settings");
}

TEST(TakeRecovery, AFailedImportsTakeIsKeptWithWhatTheImportKept) {
    test::TempDir dir;
    const fs::path work = dir / "tmp" / "show-crafter-AAAAAA" / "Demo";
    writeFailedImport(work);
    const fs::path kept = dir / "data" / "Recovered";
    const Result<fs::path> keptTake =
        keepTakeFiles(work, kept, dir / "tmp", kProgram, QSize(320, 200));
    ASSERT_TRUE(test::isOk(keptTake));
    const fs::path take = *keptTake;
    ASSERT_EQ(take, kept / "take-1");
    EXPECT_EQ(text(take / "rec.sc60"), "frames");
    EXPECT_EQ(text(take / "rec.sc60h"), "broken index");
    EXPECT_EQ(text(take / "rec.fmc"), "cursor");
    EXPECT_EQ(text(take / "rec-recovered.wav"), "narration");
    EXPECT_EQ(text(take / "2 scene.cap"), "shot");
    EXPECT_EQ(keptTakeSize(take), QSize(320, 200));
    EXPECT_FALSE(fs::exists(take / "1.sc60"));
    // The project's own files stay for its clean-up, the take's are gone.
    EXPECT_FALSE(holdsTakeFiles(work));
    EXPECT_EQ(text(work / "1.sc60"), "a scene of the project");
    // The next take gets a folder of its own; nothing is there to keep twice.
    put(work / "rec.wav", "second take");
    EXPECT_EQ(keepTakeFiles(work, kept, dir / "tmp", kProgram, {}).value_or({}), kept / "take-2");
    const Result<fs::path> none = keepTakeFiles(work, kept, dir / "tmp", kProgram, {});
    ASSERT_TRUE(test::isOk(none));
    EXPECT_EQ(*none, fs::path());
}

TEST(TakeRecovery, WithoutTheKeptFolderTakeFilesWaitBesideTheInstancesForTheNextStart) {
    test::TempDir dir;
    const fs::path base = dir / "tmp";
    const fs::path work = base / "show-crafter-AAAAAA" / "Demo";
    writeFailedImport(work);
    put(dir / "data", "a file where the data folder should be");
    const fs::path aside =
        keepTakeFiles(work, dir / "data" / "Recovered", base, kProgram, {}).value_or({});
    ASSERT_EQ(aside, base / "show-crafter.take-1");
    EXPECT_EQ(text(aside / "rec.sc60"), "frames");
    EXPECT_FALSE(holdsTakeFiles(work));
    // The next start keeps it in the kept folder like a take cut off.
    fs::remove(dir / "data");
    const std::vector<fs::path> found = setAsideInterruptedTakes(base, kProgram);
    EXPECT_EQ(found, std::vector<fs::path>{aside});
    const std::vector<fs::path> takes = keepSetAsideTakes(found, dir / "data" / "Recovered");
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(text(takes[0] / "rec-recovered.wav"), "narration");

    // Neither folder can be made: the files stay where they are.
    writeFailedImport(work);
    put(dir / "blocked", "file");
    const Result<fs::path> blocked =
        keepTakeFiles(work, dir / "blocked" / "Recovered", dir / "blocked", kProgram, {});
    EXPECT_FALSE(blocked);
    EXPECT_FALSE(blocked.message().empty());
    EXPECT_TRUE(holdsTakeFiles(work));
}

TEST(TakeRecovery, ADeadInstancesFinishedTakeIsSetAsideWithoutTheProjectsFiles) {
    test::TempDir dir;
    const fs::path base = dir / "tmp";
    // The instance died while it made a scene of a finished take.
    writeFailedImport(base / "show-crafter-FFFFFF" / "Demo");
    const std::vector<fs::path> aside = setAsideInterruptedTakes(base, kProgram);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(text(aside[0] / "rec.sc60"), "frames");
    EXPECT_EQ(text(aside[0] / "rec-recovered.wav"), "narration");
    EXPECT_FALSE(fs::exists(aside[0] / "1.sc60"));
    InstanceFolder::clearDeadInstances(base, kProgram);
    EXPECT_FALSE(fs::exists(base / "show-crafter-FFFFFF"));
    EXPECT_EQ(text(aside[0] / "rec.fmc"), "cursor");
}

} // namespace
} // namespace sc
