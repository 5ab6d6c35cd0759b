// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/project_recovery.h"

#include "common/recovery_copy.h"
#include "model/project.h"
#include "platform/instance_folder.h"
#include "project_test_support.h"
#include "shell/take_recovery.h"
#include "shell_test_app.h"
#include "test_support.h"

#include <QCoreApplication>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

class Recovery : public ::testing::Test {
protected:
    void SetUp() override { test::shellTestApp(); }

    // A modified project of two scenes working in an instance folder.
    std::unique_ptr<TKProject> makeModified(const std::string& name, const fs::path& file = {}) {
        auto p = test::makeProject(dir / "instance" / name, file);
        p->rename(name);
        for (int i = 0; i < 2; ++i)
            test::fillScene(*p->addScene(), i * 3, 2, 64, 48);
        p->setModified(true);
        return p;
    }
    std::unique_ptr<ProjectRecovery> makeRecovery() {
        return std::make_unique<ProjectRecovery>(
            kept, [this] { return open; },
            [this](const TKProject& project, const std::string& why) {
                warnings.push_back(project.name() + ": " + why);
            });
    }
    // Lets the writer finish and its results arrive.
    static void settle(ProjectRecovery& recovery) {
        recovery.waitIdle();
        QCoreApplication::processEvents();
    }
    static std::string text(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempDir dir;
    fs::path kept = dir / "data" / "Recovered";
    std::vector<TKProject*> open;
    std::vector<std::string> warnings;
};

TEST_F(Recovery, AModifiedProjectGetsACopyThatOnlyChangesReplace) {
    auto p = makeModified("Lesson", dir / "Lesson.psc");
    open = {p.get()};
    auto recovery = makeRecovery();
    ASSERT_TRUE(recovery->copyIfChanged(*p));
    settle(*recovery);
    const fs::path folder = recovery->copyFolder(*p);
    EXPECT_EQ(folder, kept / "movie-1");
    EXPECT_TRUE(fs::is_regular_file(folder / "movie.psc"));
    EXPECT_EQ(text(folder / "movie.info"),
              "name=Lesson\nfile=" + (dir / "Lesson.psc").string() + "\nversion=11.0\n");
    EXPECT_FALSE(recovery->copyIfChanged(*p)) << "nothing changed since";
    // The instance still runs: its copy is not offered.
    EXPECT_TRUE(findRecoveredMovies(kept).empty());

    p->rename("Lesson two");
    p->setModified(true);
    recovery->copyChanged();
    settle(*recovery);
    EXPECT_EQ(recovery->copyFolder(*p), folder) << "the copy stays in its folder";
    auto q = test::makeProject(dir / "check", folder / "movie.psc");
    ASSERT_TRUE(q->loadFromFile()) << q->lastError();
    EXPECT_EQ(q->name(), "Lesson two");
    EXPECT_EQ(q->slides().count(), 2);
    EXPECT_TRUE(warnings.empty());

    // Saved (or closed without its changes): the copy goes.
    recovery->forget(*p);
    settle(*recovery);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(p->workFolder())) << "the working folder is the project's business";
}

TEST_F(Recovery, AnUnmodifiedProjectGetsNoCopy) {
    auto p = makeModified("Clean");
    p->setModified(false);
    open = {p.get()};
    auto recovery = makeRecovery();
    recovery->copyChanged();
    settle(*recovery);
    EXPECT_FALSE(fs::exists(kept / "movie-1"));
}

TEST_F(Recovery, CopiesOfAnEndedInstanceAreFoundWithWhatTheyStandFor) {
    auto a = makeModified("Unsaved");
    auto b = makeModified("Saved before", dir / "Before.psc");
    open = {a.get(), b.get()};
    {
        auto recovery = makeRecovery();
        recovery->copyChanged();
        settle(*recovery);
        // Ends without closing its projects, as a crash does.
    }
    // A copy whose first write was cut off, and one of a running instance.
    fs::create_directories(kept / "movie-7");
    std::ofstream(kept / "movie-7" / "movie.psc.tmp-AbCdEf") << "part";
    fs::create_directories(kept / "movie-8");
    std::ofstream(kept / "movie-8" / "movie.psc") << "of a running instance";
    RecoveryFolderLock running;
    ASSERT_TRUE(running.acquire(kept / "movie-8"));

    std::vector<RecoveredMovie> found = findRecoveredMovies(kept);
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end(),
              [](const RecoveredMovie& x, const RecoveredMovie& y) { return x.name < y.name; });
    EXPECT_EQ(found[0].name, "Saved before");
    EXPECT_EQ(found[0].file, (dir / "Before.psc").string());
    EXPECT_EQ(found[1].name, "Unsaved");
    EXPECT_EQ(found[1].file, "");
    EXPECT_TRUE(found[1].written.isValid());
    EXPECT_FALSE(fs::exists(kept / "movie-7")) << "nothing in it to recover";
    EXPECT_TRUE(fs::exists(kept / "movie-8" / "movie.psc"));
    // While offered they are this process's: a second look finds nothing.
    EXPECT_TRUE(findRecoveredMovies(kept).empty());

    auto q = test::makeProject(dir / "check", found[1].pack);
    ASSERT_TRUE(q->loadFromFile()) << q->lastError();
    EXPECT_EQ(q->name(), "Unsaved");

    // Kept for the next start when let go, gone when deleted.
    found[0].lock.release();
    const fs::path deleted = found[1].lock.folder();
    found[1].lock.removeFolder();
    EXPECT_FALSE(fs::exists(deleted));
    found = findRecoveredMovies(kept);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Saved before");
}

TEST_F(Recovery, AnAdoptedCopyIsReplacedByTheNextOneAndGoesWithTheProject) {
    auto a = makeModified("Crashed");
    open = {a.get()};
    {
        auto recovery = makeRecovery();
        recovery->copyChanged();
        settle(*recovery);
    }
    std::vector<RecoveredMovie> found = findRecoveredMovies(kept);
    ASSERT_EQ(found.size(), 1u);
    const fs::path folder = found[0].lock.folder();
    auto reopened = test::makeProject(dir / "instance" / "reopened", found[0].pack);
    ASSERT_TRUE(reopened->loadFromFile()) << reopened->lastError();
    reopened->setModified(true);
    open = {reopened.get()};
    auto recovery = makeRecovery();
    recovery->adopt(*reopened, std::move(found[0]));
    EXPECT_FALSE(recovery->copyIfChanged(*reopened)) << "the copy is the project as opened";
    reopened->rename("Crashed, then edited");
    reopened->setModified(true);
    EXPECT_TRUE(recovery->copyIfChanged(*reopened));
    settle(*recovery);
    EXPECT_EQ(recovery->copyFolder(*reopened), folder);
    EXPECT_NE(text(folder / "movie.info").find("name=Crashed, then edited"), std::string::npos);
    // The project closes (it is no longer open): its copy goes on the next tick.
    open.clear();
    recovery->copyChanged();
    settle(*recovery);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Recovery, ACopyThatCannotBeWrittenIsToldOnceAndTriedAgain) {
    fs::create_directories(dir / "data");
    std::ofstream(kept) << "a file where the kept folder should be";
    auto p = makeModified("Blocked");
    open = {p.get()};
    auto recovery = makeRecovery();
    EXPECT_FALSE(recovery->copyIfChanged(*p));
    recovery->copyChanged();
    settle(*recovery);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Blocked: cannot create a folder in " + kept.string());
    // Once the folder can be made the next tick writes the copy.
    fs::remove(kept);
    recovery->copyChanged();
    settle(*recovery);
    EXPECT_TRUE(fs::is_regular_file(kept / "movie-1" / "movie.psc"));
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(Recovery, TheIntervalComesFromTheEnvironmentWithinReason) {
    const struct {
        const char* value;
        int seconds;
    } cases[] = {{nullptr, 120}, {"5", 5}, {"0", 120}, {"-3", 120}, {"2x", 120}, {"", 120}};
    for (const auto& c : cases) {
        test::EnvGuard env("SC_RECOVERY_INTERVAL",
                           c.value ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(ProjectRecovery::defaultIntervalSeconds(), c.seconds)
            << (c.value ? c.value : "unset");
    }
}

TEST_F(Recovery, ACopyADeadInstanceWasWritingIsWrittenAtTheNextStartBeforeItsFolderGoes) {
    const fs::path base = dir / "tmp";
    const fs::path instance = base / "show-crafter-ZZZZZZ";
    // The dead instance had taken a copy of "Lesson" meant for movie-3 and
    // died while it wrote the pack; an older copy is in movie-3.
    auto p = test::makeProject(instance / "1", dir / "Lesson.psc");
    p->rename("Lesson");
    test::fillScene(*p->addScene(), 4, 2, 64, 48);
    p->setModified(true);
    {
        fs::create_directories(instance / ".copy-AAAAAA");
        TRecoveryCopy copy(instance / ".copy-AAAAAA");
        ASSERT_TRUE(p->takeRecoveryCopy(copy));
        ASSERT_TRUE(copy.persist("name=Lesson\nfile=" + (dir / "Lesson.psc").string() +
                                 "\nversion=11.0\nfolder=" + (kept / "movie-3").string() + "\n"));
        copy.keepFolder();
    }
    fs::create_directories(kept / "movie-3");
    std::ofstream(kept / "movie-3" / "movie.psc") << "an older copy";
    // A copy still waiting for the writer: nothing complete in it.
    fs::create_directories(instance / ".copy-BBBBBB");
    // A running instance's copy is its own business.
    InstanceFolder live;
    ASSERT_TRUE(live.create(base, "show-crafter"));
    fs::create_directories(live.path() / ".copy-CCCCCC");
    std::ofstream(live.path() / ".copy-CCCCCC" / "copy.list") << "length 0\n";

    const std::vector<fs::path> aside = setAsideUnwrittenCopies(base, "show-crafter");
    ASSERT_EQ(aside, std::vector<fs::path>{base / "show-crafter.copy-1"});
    InstanceFolder::clearDeadInstances(base, "show-crafter");
    EXPECT_FALSE(fs::exists(instance));
    EXPECT_TRUE(fs::exists(live.path() / ".copy-CCCCCC" / "copy.list"));

    auto recovery = makeRecovery();
    bool done = false;
    recovery->completeCopies(aside, [&] { done = true; });
    settle(*recovery);
    EXPECT_TRUE(done);
    EXPECT_FALSE(fs::exists(aside[0]));
    std::vector<RecoveredMovie> found = findRecoveredMovies(kept);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lock.folder(), kept / "movie-3");
    EXPECT_EQ(found[0].name, "Lesson");
    EXPECT_EQ(found[0].file, (dir / "Lesson.psc").string());
    auto q = test::makeProject(dir / "check", found[0].pack);
    ASSERT_TRUE(q->loadFromFile()) << q->lastError();
    EXPECT_EQ(q->name(), "Lesson");
    EXPECT_EQ(q->slides().count(), 1);
}

TEST_F(Recovery, AWrittenCopyLeavesNothingForTheNextStart) {
    const fs::path base = dir / "tmp";
    auto p = test::makeProject(base / "show-crafter-YYYYYY" / "1");
    p->rename("Done");
    p->addScene();
    p->setModified(true);
    open = {p.get()};
    {
        auto recovery = makeRecovery();
        ASSERT_TRUE(recovery->copyIfChanged(*p));
        settle(*recovery);
    }
    EXPECT_TRUE(setAsideUnwrittenCopies(base, "show-crafter").empty());
    EXPECT_EQ(findRecoveredMovies(kept).size(), 1u);
}

} // namespace
} // namespace sc
