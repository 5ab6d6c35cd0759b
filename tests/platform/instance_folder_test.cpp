// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/instance_folder.h"
#include "test_support.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sc;
using sc::test::modeOf;
namespace fs = std::filesystem;

namespace {

// Tests InstanceFolder on real directories: creation together with a lock file, removal when the
// object leaves scope, and the sweep done by clearDeadInstances. A folder counts as in use while
// an flock is held on the lock file beside it, so lockHeld probes that lock and ChildInstance
// supplies a second process that can die without cleaning up. The sweep tests lay out entries in a
// temporary base, run the sweep, then check its count or what is left on disk.
bool lockHeld(const fs::path& lock) {
    int fd = ::open(lock.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    // An flock belongs to the open file description, so this fresh open conflicts even with a lock
    // taken by the same process. The result is stored before close, which could change errno and
    // which also gives up a lock gained by the probe.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A second process that makes its own instance folder in base and keeps it
// until it is killed.
class ChildInstance {
public:
    ChildInstance(const fs::path& base, const std::string& program) {
        // The child sends its folder's path through report; hold carries no data and just keeps
        // the child blocked. If a pipe can't be made, the path stays empty, which the test asserts
        // against.
        int report[2], hold[2];
        if (::pipe(report) != 0 || ::pipe(hold) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            InstanceFolder folder;
            // An empty line tells the parent that create failed, so the parent never waits for a
            // path that isn't coming.
            std::string path = folder.create(base, program) ? folder.path().string() : "";
            path += '\n';
            if (::write(report[1], path.data(), path.size()) < 0)
                ::_exit(2);
            char c;
            // A negative result is an interrupted read and is tried again. Should the parent
            // vanish without killing the child, the pipe reaches its end, read returns 0 and the
            // child exits.
            while (::read(hold[0], &c, 1) < 0) {
            }
            ::_exit(0); // without release(): as if the process died
        }
        ::close(report[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char c;
        // Blocks until the child has its folder, so a constructed ChildInstance is ready to be
        // swept over. The parent closed its own write end above; otherwise a child that died early
        // would leave this read waiting for ever.
        while (::read(report[0], &c, 1) == 1 && c != '\n')
            m_path += c;
        ::close(report[0]);
    }
    ~ChildInstance() { kill(); }

    // Ends the child at once, leaving its folder behind.
    void kill() {
        // The check also keeps a failed fork's -1 away from kill, where it would mean all
        // processes that may be signalled. waitpid returns once the child has ended and its
        // descriptors are closed, so its lock is free by then.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            // Makes a second call harmless: a test may kill the child early and the destructor
            // calls this again.
            m_pid = -1;
        }
        if (m_hold >= 0) {
            ::close(m_hold);
            m_hold = -1;
        }
    }
    const fs::path& path() const { return m_path; }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
    fs::path m_path;
};

} // namespace

TEST(InstanceFolder, IsPrivateLockedAndNamesItsProcess) {
    test::TempDir base;
    fs::path folder, lock;
    {
        InstanceFolder f;
        const Status made = f.create(base.path(), "show-crafter");
        ASSERT_TRUE(made) << made.message();
        folder = f.path();
        lock = f.lockPath();
        EXPECT_EQ(folder.parent_path(), base.path());
        // rfind with start position 0 can match only at the front, so this is a prefix test.
        EXPECT_EQ(folder.filename().string().rfind("show-crafter-", 0), 0u);
        // 13 characters of "show-crafter-" plus a suffix of 6 make 19.
        EXPECT_EQ(folder.filename().string().size(), 19u);
        EXPECT_EQ(lock, fs::path(folder.string() + ".lock"));
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(modeOf(folder), 0700u);
        // The mask picks the group and other bits; the owner's bits are left open.
        EXPECT_EQ(modeOf(lock) & 077, 0u);
        std::vector<uint8_t> text = test::readFile(lock);
        std::string pid = std::to_string(::getpid()) + " ";
        // The lock's text starts with the process id and a space. The space matters: without it,
        // id 12 would also match a text starting with 123.
        EXPECT_EQ(std::string(text.begin(), text.end()).rfind(pid, 0), 0u);
        EXPECT_TRUE(lockHeld(lock));

        // a running instance, this one included, keeps its folder, even emptied
        test::writeFile(folder / "project.sc", {1, 2});
        fs::remove(folder / "project.sc");
        // Called from the process that owns the folder, so the sweep must not take its own
        // process's lock for a free one.
        EXPECT_EQ(InstanceFolder::clearDeadInstances(base.path(), "show-crafter"), 0);
        EXPECT_TRUE(fs::is_directory(folder));

        // two instances never share a folder
        InstanceFolder other;
        ASSERT_TRUE(other.create(base.path(), "show-crafter"));
        EXPECT_NE(other.path(), folder);
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(lock));
    // Both f and other are destroyed at the brace, so an empty base proves that each took its
    // folder and lock with it.
    EXPECT_TRUE(fs::is_empty(base.path()));
}

TEST(InstanceFolder, ClearsFoldersOfDeadInstancesOnly) {
    test::TempDir base;
    ChildInstance alive(base.path(), "show-crafter");
    ChildInstance dead(base.path(), "show-crafter");
    ASSERT_FALSE(alive.path().empty());
    ASSERT_FALSE(dead.path().empty());
    // Files at two depths make the sweep delete a whole tree, not just an empty folder.
    test::writeFile(dead.path() / "rec", {1, 2, 3});
    fs::create_directories(dead.path() / "scene" / "deep");
    test::writeFile(dead.path() / "scene" / "deep" / "f", {4});

    EXPECT_EQ(InstanceFolder::clearDeadInstances(base.path(), "show-crafter"), 0);
    EXPECT_TRUE(fs::exists(dead.path() / "rec"));

    dead.kill();
    // The folder, its nested content and its lock together count as one.
    EXPECT_EQ(InstanceFolder::clearDeadInstances(base.path(), "show-crafter"), 1);
    EXPECT_FALSE(fs::exists(dead.path()));
    EXPECT_FALSE(fs::exists(dead.path().string() + ".lock"));
    EXPECT_TRUE(fs::is_directory(alive.path()));
    // The sweep had to look at this lock too, and must leave it held by the living child.
    EXPECT_TRUE(lockHeld(alive.path().string() + ".lock"));
}

TEST(InstanceFolder, ClearsLeftoversButNothingElse) {
    test::TempDir base;
    const fs::path b = base.path();
    fs::create_directory(b / "show-crafter-Orphan"); // folder whose lock is gone
    test::writeFile(b / "show-crafter-Orphan" / "f", {1});
    test::writeFile(b / ".show-crafter-Ab12Cd.new", {}); // unfinished, unlocked lock
    fs::create_directory(b / "show-crafter-Unlock");     // dead: its lock is free
    test::writeFile(b / "show-crafter-Unlock.lock", {'1', ' ', '2', ' ', 'x', '\n'});
    fs::create_directory(b / "other-Abcdef");         // another program
    // The suffix must have exactly six characters: "toolong" has seven and "files" below has five.
    fs::create_directory(b / "show-crafter-toolong"); // not an instance name
    fs::create_directory(b / "show-crafter-files");
    test::writeFile(b / "show-crafter-Plain1", {1}); // a file, not a folder

    // The two are Orphan and Unlock. The unfinished .new lock is deleted as well but adds nothing
    // to the count.
    EXPECT_EQ(InstanceFolder::clearDeadInstances(b, "show-crafter"), 2);
    EXPECT_FALSE(fs::exists(b / "show-crafter-Orphan"));
    EXPECT_FALSE(fs::exists(b / ".show-crafter-Ab12Cd.new"));
    EXPECT_FALSE(fs::exists(b / "show-crafter-Unlock"));
    EXPECT_FALSE(fs::exists(b / "show-crafter-Unlock.lock"));
    EXPECT_TRUE(fs::exists(b / "other-Abcdef"));
    EXPECT_TRUE(fs::exists(b / "show-crafter-toolong"));
    EXPECT_TRUE(fs::exists(b / "show-crafter-files"));
    EXPECT_TRUE(fs::exists(b / "show-crafter-Plain1"));
}

TEST(InstanceFolder, NeverFollowsSymbolicLinks) {
    test::TempDir base, outside;
    const fs::path b = base.path();
    test::writeFile(outside / "keep", {1});
    fs::create_directory(outside / "sub");
    test::writeFile(outside / "sub" / "keep", {2});

    // a dead instance's folder holding links to the outside
    fs::create_directories(b / "show-crafter-Dead01" / "nested");
    // A recursive delete that went through this link would empty the outside directory, so the
    // link itself has to be removed instead.
    fs::create_directory_symlink(outside.path(), b / "show-crafter-Dead01" / "dirlink");
    fs::create_symlink(outside / "keep", b / "show-crafter-Dead01" / "nested" / "filelink");
    // a link that looks like an instance folder, with and without a lock
    fs::create_directory_symlink(outside / "sub", b / "show-crafter-Link01");
    fs::create_directory_symlink(outside / "sub", b / "show-crafter-Link02");
    test::writeFile(b / "show-crafter-Link02.lock", {});
    // a lock that is a link to a file outside
    fs::create_symlink(outside / "keep", b / "show-crafter-Link03.lock");

    InstanceFolder::clearDeadInstances(b, "show-crafter");
    EXPECT_FALSE(fs::exists(b / "show-crafter-Dead01"));
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_TRUE(fs::exists(outside / "sub" / "keep"));
    // is_symlink looks at the link itself, whereas exists would follow it and report on the
    // target.
    EXPECT_TRUE(fs::is_symlink(b / "show-crafter-Link01"));
    EXPECT_TRUE(fs::is_symlink(b / "show-crafter-Link02"));
    EXPECT_TRUE(fs::is_symlink(b / "show-crafter-Link03.lock"));
}

TEST(InstanceFolder, LeavesFoldersOfOtherUsersAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder of another user";
    test::TempDir base;
    // Two cases: here the folder belongs to another user and has no lock; below, the lock is
    // foreign while the folder is our own. Either one is enough to keep the folder.
    const fs::path f = base / "show-crafter-Theirs";
    fs::create_directory(f);
    ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    test::writeFile(base / "show-crafter-Lockd2.lock", {});
    ASSERT_EQ(::chown((base / "show-crafter-Lockd2.lock").c_str(), 65534, 65534), 0);
    fs::create_directory(base / "show-crafter-Lockd2");
    EXPECT_EQ(InstanceFolder::clearDeadInstances(base.path(), "show-crafter"), 0);
    EXPECT_TRUE(fs::exists(f));
    EXPECT_TRUE(fs::exists(base / "show-crafter-Lockd2"));
}

TEST(InstanceFolder, FailsWithoutUsableBase) {
    test::TempDir base;
    InstanceFolder f;
    // The base itself doesn't exist, and create reports that as an Io error instead of making the
    // missing directory.
    const Status made = f.create(base / "missing", "show-crafter");
    EXPECT_FALSE(made);
    EXPECT_EQ(made.kind(), ErrorKind::Io);
    EXPECT_FALSE(f.isValid());
    EXPECT_FALSE(made.message().empty());
}
