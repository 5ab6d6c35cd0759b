// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/project_recovery.h"

#include "common/recovery_copy.h"
#include "model/project.h"
#include "platform/instance_folder.h"
#include "project_test_support.h"
#include "shell/take_recovery.h"
#include "shell_test_app.h"
#include "status_assert.h"
#include "test_support.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Checks how copies of modified projects are written, found, taken over and removed, up to a
// program killed in the middle of a write. ProjectRecovery asks the fixture for the open projects
// and writes each copy into a numbered folder under kept; findRecoveredMovies later offers the
// folders no running instance holds. Writing goes on behind the caller, so tests call settle
// before they look at the disk. A ProjectRecovery holds its folders while it lives, so tests end
// it before they search. Copies cut off by a death go through setAsideUnwrittenCopies,
// clearDeadInstances and completeCopies, in that order.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override { test::shellTestApp(); }

    // A modified project of two scenes working in an instance folder.
    std::unique_ptr<TKProject> makeModified(const std::string& name, const fs::path& file = {}) {
        // An empty file stands for a project that was never saved; its copy then names no file to
        // go back to.
        auto p = test::makeProject(dir / "instance" / name, file);
        p->rename(name);
        for (int i = 0; i < 2; ++i)
            test::fillScene(*p->addScene(), i * 3, 2, 64, 48);
        p->setModified(true);
        return p;
    }
    // The list is read from open at each call, so a test opens or closes projects by assigning to
    // open, even after the recovery is made.
    std::unique_ptr<ProjectRecovery> makeRecovery() {
        return std::make_unique<ProjectRecovery>(
            kept, [this] { return open; },
            [this](const TKProject& project, const std::string& why) {
                warnings.push_back(project.name() + ": " + why);
            });
    }
    // Lets the writer finish and its results arrive.
    static void settle(ProjectRecovery& recovery) {
        // The order matters: waitIdle blocks until the writer is done, and only then can
        // processEvents deliver the results it queued for this thread.
        recovery.waitIdle();
        QCoreApplication::processEvents();
    }
    static std::string text(const fs::path& file) {
        // A file that cannot be opened reads as an empty text, so a comparison fails instead of
        // throwing.
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempDir dir;
    // Built from dir, so it has to be declared after it. The folder is not created here; the
    // recovery makes it when it first needs it.
    fs::path kept = dir / "data" / "Recovered";
    // Not owned: each test keeps its projects alive for as long as they are listed here.
    std::vector<TKProject*> open;
    std::vector<std::string> warnings;
};

TEST_F(Recovery, AModifiedProjectGetsACopyThatOnlyChangesReplace) {
    auto p = makeModified("Lesson", dir / "Lesson.psc");
    open = {p.get()};
    auto recovery = makeRecovery();
    // True means that a copy was taken, not that it is on disk already; that is sure only after
    // settle.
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
    // Goes through the projects listed in open, where copyIfChanged handles just the one it is
    // given.
    recovery->copyChanged();
    settle(*recovery);
    EXPECT_EQ(recovery->copyFolder(*p), folder) << "the copy stays in its folder";
    // Opened in a working folder of its own, so what is checked comes from the copy and not from
    // files of p.
    auto q = test::makeProject(dir / "check", folder / "movie.psc");
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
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
    // movie-1 would be the first folder taken, so its absence shows that no copy was made.
    EXPECT_FALSE(fs::exists(kept / "movie-1"));
}

TEST_F(Recovery, CopiesOfAnEndedInstanceAreFoundWithWhatTheyStandFor) {
    auto a = makeModified("Unsaved");
    auto b = makeModified("Saved before", dir / "Before.psc");
    open = {a.get(), b.get()};
    {
        // The block ends the recovery before the search. While it lives its folders count as in
        // use and would not be offered. Its end leaves the copies on disk, as forget was not
        // called.
        auto recovery = makeRecovery();
        recovery->copyChanged();
        settle(*recovery);
        // Ends without closing its projects, as a crash does.
    }
    // A copy whose first write was cut off, and one of a running instance.
    fs::create_directories(kept / "movie-7");
    // Only a temporary file and no movie.psc: the search finds nothing to offer here and removes
    // the folder.
    std::ofstream(kept / "movie-7" / "movie.psc.tmp-AbCdEf") << "part";
    fs::create_directories(kept / "movie-8");
    std::ofstream(kept / "movie-8" / "movie.psc") << "of a running instance";
    RecoveryFolderLock running;
    // Held by this very process, and still enough to keep movie-8 out of the search and untouched.
    ASSERT_TRUE(running.acquire(kept / "movie-8"));

    std::vector<RecoveredMovie> found = findRecoveredMovies(kept);
    ASSERT_EQ(found.size(), 2u);
    // The search promises no order, so the results are sorted by name before they are checked one
    // by one.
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
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    EXPECT_EQ(q->name(), "Unsaved");

    // Kept for the next start when let go, gone when deleted.
    found[0].lock.release();
    // The path is noted first, as the folder is removed through the lock on the next line.
    const fs::path deleted = found[1].lock.folder();
    found[1].lock.removeFolder();
    EXPECT_FALSE(fs::exists(deleted));
    // The search runs before the old vector is replaced, while its locks still exist. "Saved
    // before" is found again only because its lock was released above.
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
    // Noted before found[0] is moved into the recovery below.
    const fs::path folder = found[0].lock.folder();
    // The copy itself serves as the project file, with a new working folder to open it in.
    auto reopened = test::makeProject(dir / "instance" / "reopened", found[0].pack);
    ASSERT_TRUE(test::isOk(reopened->loadFromFile()));
    reopened->setModified(true);
    open = {reopened.get()};
    auto recovery = makeRecovery();
    // The recovery takes over the found copy with its lock, so the folder stays claimed and later
    // copies go into it instead of a new one.
    recovery->adopt(*reopened, std::move(found[0]));
    EXPECT_FALSE(recovery->copyIfChanged(*reopened)) << "the copy is the project as opened";
    reopened->rename("Crashed, then edited");
    reopened->setModified(true);
    // The edit after the adoption counts as a change, so now a copy is taken.
    EXPECT_TRUE(recovery->copyIfChanged(*reopened));
    settle(*recovery);
    EXPECT_EQ(recovery->copyFolder(*reopened), folder);
    EXPECT_NE(text(folder / "movie.info").find("name=Crashed, then edited"), std::string::npos);
    // The project closes (it is no longer open): its copy goes on the next tick.
    open.clear();
    // The project object still exists, but it is not in open any more. That alone makes the tick
    // drop its copy.
    recovery->copyChanged();
    settle(*recovery);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Recovery, ACopyThatCannotBeWrittenIsToldOnceAndTriedAgain) {
    fs::create_directories(dir / "data");
    // A plain file where the folder should be makes creating it fail for any user, even one whom
    // folder permissions would not stop.
    std::ofstream(kept) << "a file where the kept folder should be";
    auto p = makeModified("Blocked");
    open = {p.get()};
    auto recovery = makeRecovery();
    EXPECT_FALSE(recovery->copyIfChanged(*p));
    // Fails for the same reason as the call above, but adds no second warning.
    recovery->copyChanged();
    settle(*recovery);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Blocked: cannot create a folder in " + kept.string());
    // Once the folder can be made the next tick writes the copy.
    fs::remove(kept);
    // No new change is needed: a failed attempt does not count as a copy, so the project is still
    // due.
    recovery->copyChanged();
    settle(*recovery);
    EXPECT_TRUE(fs::is_regular_file(kept / "movie-1" / "movie.psc"));
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(Recovery, TheIntervalComesFromTheEnvironmentWithinReason) {
    // Only a whole positive number counts: "5" gives 5. "2x" is refused as a whole instead of
    // being read as 2, and zero, negative or missing values fall back to 120.
    const struct {
        const char* value;
        int seconds;
    } cases[] = {{nullptr, 120}, {"5", 5}, {"0", 120}, {"-3", 120}, {"2x", 120}, {"", 120}};
    for (const auto& c : cases) {
        // Without a value the variable is taken out of the environment for this round. The guard
        // puts the earlier state back before the next one.
        test::EnvGuard env("SC_RECOVERY_INTERVAL",
                           c.value ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(ProjectRecovery::defaultIntervalSeconds(), c.seconds)
            << (c.value ? c.value : "unset");
    }
}

TEST_F(Recovery, ACopyADeadInstanceWasWritingIsWrittenAtTheNextStartBeforeItsFolderGoes) {
    const fs::path base = dir / "tmp";
    // Named like an instance folder of the prefix "show-crafter", but nobody holds it, so it
    // counts as left by a dead instance.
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
        // Puts the movie's files aside in the copy's folder, so it can be written later without
        // the project.
        ASSERT_TRUE(p->takeRecoveryCopy(copy));
        // Adds to the lines of movie.info one more, "folder=", which tells the next start where
        // the finished copy belongs.
        ASSERT_TRUE(copy.persist("name=Lesson\nfile=" + (dir / "Lesson.psc").string() +
                                 "\nversion=11.0\nfolder=" + (kept / "movie-3").string() + "\n"));
        // Without this the folder would go with the copy object at the end of the block, and there
        // would be nothing left to find.
        copy.keepFolder();
    }
    fs::create_directories(kept / "movie-3");
    // Not a real pack, so loading at the end can only succeed if this file was replaced.
    std::ofstream(kept / "movie-3" / "movie.psc") << "an older copy";
    // A copy still waiting for the writer: nothing complete in it.
    fs::create_directories(instance / ".copy-BBBBBB");
    // A running instance's copy is its own business.
    InstanceFolder live;
    // Creating it marks the instance as running, which keeps its folder out of both calls below.
    ASSERT_TRUE(live.create(base, "show-crafter"));
    fs::create_directories(live.path() / ".copy-CCCCCC");
    std::ofstream(live.path() / ".copy-CCCCCC" / "copy.list") << "length 0\n";

    const std::vector<fs::path> aside = setAsideUnwrittenCopies(base, "show-crafter");
    // Just one of the three is moved: BBBBBB has no copy.list and CCCCCC belongs to the running
    // instance. The new place lies beside the instance folders, out of reach of the clearing that
    // follows.
    ASSERT_EQ(aside, std::vector<fs::path>{base / "show-crafter.copy-1"});
    // Has to come after the setting aside, since it deletes the dead instance's folder with
    // everything still in it.
    InstanceFolder::clearDeadInstances(base, "show-crafter");
    EXPECT_FALSE(fs::exists(instance));
    EXPECT_TRUE(fs::exists(live.path() / ".copy-CCCCCC" / "copy.list"));

    auto recovery = makeRecovery();
    bool done = false;
    // done is set by a callback that runs once the copies are handled; settle lets it arrive.
    recovery->completeCopies(aside, [&] { done = true; });
    settle(*recovery);
    EXPECT_TRUE(done);
    // The set-aside folder goes after its copy is written, or the next start would write it again.
    EXPECT_FALSE(fs::exists(aside[0]));
    std::vector<RecoveredMovie> found = findRecoveredMovies(kept);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lock.folder(), kept / "movie-3");
    EXPECT_EQ(found[0].name, "Lesson");
    EXPECT_EQ(found[0].file, (dir / "Lesson.psc").string());
    auto q = test::makeProject(dir / "check", found[0].pack);
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    EXPECT_EQ(q->name(), "Lesson");
    EXPECT_EQ(q->slides().count(), 1);
}

TEST_F(Recovery, AWrittenCopyLeavesNothingForTheNextStart) {
    const fs::path base = dir / "tmp";
    // The project works inside an instance folder that nobody holds, so anything its copy left
    // there would be set aside below.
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

// ---- A copy killed at any moment -----------------------------------------------------

// What the child run does: a movie whose first copy is written, then
// changed and copied again; "R" goes to the parent when the second copy is
// taken, "D" when it is written.
TEST(RecoveryChild, Task) {
    // The variable is set only by the test that starts this one, so an ordinary run of all tests
    // skips it.
    const char* base = std::getenv("SC_RECOVERY_CHILD_BASE");
    if (!base)
        GTEST_SKIP() << "runs only as a child of another test";
    test::shellTestApp();
    // The number of the pipe's writing end, which stays open across the start of the child.
    const int ready = std::atoi(std::getenv("SC_RECOVERY_CHILD_FD"));
    auto tell = [ready](char c) { (void)!::write(ready, &c, 1); };
    // The parent watches this same folder name for copy.list, so the two have to agree.
    const fs::path work = fs::path(base) / "show-crafter-AAAAAA" / "1";
    auto p = test::makeProject(work);
    p->rename("first");
    for (int i = 0; i < 2; ++i)
        test::fillScene(*p->addScene(), i, 2, 64, 48);
    // A large file of the movie, so that writing the copy takes a while.
    {
        std::ofstream sound(work / "sound.mp3", std::ios::binary);
        // A fixed seed gives the same bytes in each run, and random bytes hardly compress. 24
        // blocks of 1 MiB keep the writer busy long enough to be killed at work.
        std::mt19937 random(7);
        std::vector<char> block(1 << 20);
        for (int mb = 0; mb < 24; ++mb) {
            for (char& c : block)
                c = char(random());
            sound.write(block.data(), std::streamsize(block.size()));
        }
    }
    p->setModified(true);
    std::vector<TKProject*> open{p.get()};
    ProjectRecovery recovery(std::getenv("SC_RECOVERY_CHILD_KEPT"), [&] { return open; }, {});
    ASSERT_TRUE(recovery.copyIfChanged(*p));
    // The first copy has to be complete before the second begins, so that a kill later on finds a
    // whole older one to fall back on.
    recovery.waitIdle();
    p->rename("second");
    p->setModified(true);
    ASSERT_TRUE(recovery.copyIfChanged(*p));
    // Sent when the copy is taken but its writing may still be going on: the moment from which the
    // parent counts its delay.
    tell('R');
    recovery.waitIdle();
    tell('D');
}

TEST_F(Recovery, AProgramKilledWhileItWritesACopyAlwaysLeavesOneThatOpens) {
    // For killAfterMicros: zero or more kills after that time, -1 lets the child finish and
    // measures the write, and this value kills as soon as copy.list appears.
    constexpr int kOnceKept = -2;
    auto run = [&](const fs::path& base, int killAfterMicros, int64_t* writeMicros) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        // The child runs this same test program afresh, so it inherits no threads or application
        // state from the parent.
        if (pid == 0) {
            close(fds[0]);
            setenv("SC_RECOVERY_CHILD_BASE", base.c_str(), 1);
            setenv("SC_RECOVERY_CHILD_KEPT", kept.c_str(), 1);
            setenv("SC_RECOVERY_CHILD_FD", std::to_string(fds[1]).c_str(), 1);
            const int devnull = ::open("/dev/null", O_WRONLY);
            // The child's own test report goes nowhere, so it does not mix with the parent's.
            dup2(devnull, 1);
            char filter[] = "--gtest_filter=RecoveryChild.Task";
            char* argv[] = {const_cast<char*>("/proc/self/exe"), filter, nullptr};
            execv("/proc/self/exe", argv);
            // Reached only if execv fails. _exit leaves without running the exit handlers
            // inherited from the parent.
            _exit(127);
        }
        // With the parent's writing end closed, a child that dies early ends the read below
        // instead of blocking it for good.
        close(fds[1]);
        char c = 0;
        EXPECT_EQ(read(fds[0], &c, 1), 1);
        EXPECT_EQ(c, 'R');
        const auto start = std::chrono::steady_clock::now();
        if (killAfterMicros == kOnceKept) {
            // Killed as soon as the copy is kept beside its frozen files.
            bool persisted = false;
            while (!persisted &&
                   std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
                // Folders may come and go while the child works, so errors of the listing end this
                // pass instead of throwing, and the next pass looks again.
                std::error_code ec;
                for (fs::directory_iterator it(base / "show-crafter-AAAAAA", ec), end;
                     !ec && it != end; it.increment(ec))
                    persisted = persisted || fs::exists(it->path() / "copy.list");
                if (!persisted)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            kill(pid, SIGKILL);
            EXPECT_TRUE(persisted) << "the copy was never kept beside its frozen files";
        } else if (killAfterMicros >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicros));
            // The child may have finished already. Its process number stays reserved until
            // waitpid, so the signal cannot hit another process.
            kill(pid, SIGKILL);
        } else {
            EXPECT_EQ(read(fds[0], &c, 1), 1);
            EXPECT_EQ(c, 'D');
            *writeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        }
        close(fds[0]);
        int status = 0;
        // Waits until the child is really gone, so that it holds none of its folders when the next
        // start looks at them.
        waitpid(pid, &status, 0);
    };
    // The next start: what the dead instance was writing is set aside,
    // written and offered with what was written before.
    auto nextStart = [&](const fs::path& base) {
        const std::vector<fs::path> aside = setAsideUnwrittenCopies(base, "show-crafter");
        InstanceFolder::clearDeadInstances(base, "show-crafter");
        auto recovery = makeRecovery();
        recovery->completeCopies(aside, [] {});
        settle(*recovery);
        std::vector<RecoveredMovie> found = findRecoveredMovies(kept);
        // One and not two: the newer copy goes into the folder of the older one, whichever of them
        // survived.
        EXPECT_EQ(found.size(), 1u);
        std::string name;
        if (found.size() == 1) {
            auto q = test::makeProject(dir / "check", found[0].pack);
            EXPECT_TRUE(test::isOk(q->loadFromFile()));
            name = q->name();
            EXPECT_EQ(q->slides().count(), 2);
            // Empties the working folder, because each round opens its copy in the same place.
            q->cleanup();
        }
        std::error_code ec;
        // Each round starts without kept copies, so the name found can only come from its own
        // child.
        fs::remove_all(kept, ec);
        fs::remove_all(base, ec);
        return name;
    };

    int64_t writeMicros = 0;
    // An undisturbed run first: it shows that the second copy arrives and gives the time scale for
    // the kills.
    run(dir / "base0", -1, &writeMicros);
    EXPECT_EQ(nextStart(dir / "base0"), "second");
    std::mt19937 random(2024);
    int newer = 0;
    for (int i = 1; i <= 10; ++i) {
        // Delays run up to 6/5 of the measured time, so some kills may come after the end: 50000
        // us gives 0 to 60000. The floor of 1000 keeps a range when writing is very fast.
        const int delay = std::uniform_int_distribution<int>(
            0, int(std::max<int64_t>(writeMicros * 6 / 5, 1000)))(random);
        const fs::path base = dir / ("base" + std::to_string(i));
        run(base, delay, nullptr);
        const std::string name = nextStart(base);
        // Either version will do, depending on the moment of the kill. An empty name, which
        // nextStart returns when it finds no copy, fails.
        ASSERT_TRUE(name == "first" || name == "second") << "after a kill at " << delay << " us";
        newer += name == "second";
    }
    // For the reader only: how many kills keep the newer version depends on the machine, so it is
    // printed and not checked.
    std::printf("killed copies: %d of 10 kept the newer version; a copy takes %lld us\n", newer,
                static_cast<long long>(writeMicros));
    // Once the copy is kept beside its frozen files, the newer version
    // survives whatever comes.
    run(dir / "base11", kOnceKept, nullptr);
    EXPECT_EQ(nextStart(dir / "base11"), "second");
}

} // namespace
} // namespace sc
