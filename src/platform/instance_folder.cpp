// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/instance_folder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace sc {

namespace {

constexpr size_t kSuffixLength = 6;
constexpr int kMaxDepth = 256;
const char kLockExt[] = ".lock";
const char kNewExt[] = ".new";

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool isSuffix(const std::string& s) {
    if (s.size() != kSuffixLength)
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string randomSuffix() {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::uniform_int_distribution<size_t> pick(0, sizeof(chars) - 2);
    std::string s;
    for (size_t i = 0; i < kSuffixLength; ++i)
        s += chars[pick(rd)];
    return s;
}

std::string readSmallFile(const char* path) {
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    return s;
}

std::string bootId() {
    return readSmallFile("/proc/sys/kernel/random/boot_id");
}

// Start time of a process in clock ticks since boot (field 22 of its stat
// file); empty when the process does not exist.
std::string processStartTime(long pid) {
    std::string stat = readSmallFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
    size_t paren = stat.rfind(')'); // the command name may hold spaces and parentheses
    if (paren == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(paren + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i) // fields after the name start at 3 (state)
        if (!(fields >> field))
            return {};
    return field;
}

// Judges a lock by its text when the file system offers no flock.
bool namedProcessAlive(int fd) {
    char buf[256];
    ssize_t n = ::pread(fd, buf, sizeof(buf) - 1, 0);
    if (n <= 0)
        return false;
    buf[n] = 0;
    std::istringstream in(buf);
    long pid = 0;
    std::string start, boot;
    if (!(in >> pid >> start >> boot) || pid <= 0)
        return false;
    return boot == bootId() && processStartTime(pid) == start;
}

// True when no living process holds the lock; the caller then holds it
// until it closes fd.
bool lockIsFree(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    return !namedProcessAlive(fd);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool removeTreeAt(int parent, const std::string& name, int depth);

// Deletes everything inside the open folder dirFd without following links.
bool removeContents(int dirFd, int depth) {
    int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            ok = removeTreeAt(dirFd, name, depth + 1) && ok;
        else if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
            ok = false;
    }
    return ok;
}

// Deletes the folder name inside parent with its content. A name that is
// not a real folder (a link, a file) is left alone.
bool removeTreeAt(int parent, const std::string& name, int depth) {
    if (depth > kMaxDepth)
        return false;
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT;
    bool ok = removeContents(fd.get(), depth);
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

// Removes an instance folder of this user: a real folder owned by uid.
bool removeOwnedFolder(int base, const std::string& name, uid_t uid) {
    struct stat st;
    if (::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
        return false;
    return removeTreeAt(base, name, 0);
}

// Opens a lock-like file of this user without following links.
int openOwnedFile(int base, const std::string& name, uid_t uid, struct stat& st) {
    int fd = ::openat(base, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != uid) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True while name in base is still the file open as fd.
bool stillNamed(int base, const std::string& name, const struct stat& opened) {
    struct stat now;
    return ::fstatat(base, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened);
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

InstanceFolder::~InstanceFolder() {
    release();
}

Status InstanceFolder::create(const fs::path& base, const std::string& program) {
    release();
    Fd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.get() < 0)
        return {ErrorKind::Io, errnoText("cannot open " + base.string())};
    const std::string prefix = program + "-";
    for (int restart = 0; restart < 10; ++restart) {
        // The lock is complete (locked, process named) before it gets its
        // final name, so a lock under that name is never mistaken for dead.
        std::string pending = (base / ("." + prefix + "XXXXXX" + kNewExt)).string();
        Fd lockFd(::mkostemps(pending.data(), int(sizeof(kNewExt) - 1), O_CLOEXEC));
        if (lockFd.get() < 0)
            return {ErrorKind::Io, errnoText("cannot create a file in " + base.string())};
        const std::string pendingName = fs::path(pending).filename().string();
        if (::flock(lockFd.get(), LOCK_EX) != 0 && errno != ENOLCK && errno != EINVAL) {
            const Status failed(ErrorKind::Io, errnoText("cannot lock " + pending));
            ::unlinkat(baseFd.get(), pendingName.c_str(), 0);
            return failed;
        }
        std::string text =
            std::to_string(::getpid()) + " " + processStartTime(::getpid()) + " " + bootId() + "\n";
        if (::write(lockFd.get(), text.data(), text.size()) != ssize_t(text.size())) {
            const Status failed(ErrorKind::Io, errnoText("cannot write " + pending));
            ::unlinkat(baseFd.get(), pendingName.c_str(), 0);
            return failed;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string folderName = prefix + randomSuffix();
            const std::string lockName = folderName + kLockExt;
            if (::linkat(baseFd.get(), pendingName.c_str(), baseFd.get(), lockName.c_str(), 0) !=
                0) {
                if (errno == EEXIST)
                    continue;
                if (errno == ENOENT)
                    break; // a cleaner took the pending file for a dead one: start again
                const Status failed(ErrorKind::Io,
                                    errnoText("cannot create " + (base / lockName).string()));
                ::unlinkat(baseFd.get(), pendingName.c_str(), 0);
                return failed;
            }
            if (::mkdirat(baseFd.get(), folderName.c_str(), 0700) != 0) {
                int err = errno;
                ::unlinkat(baseFd.get(), lockName.c_str(), 0);
                if (err == EEXIST)
                    continue;
                errno = err;
                const Status failed(ErrorKind::Io,
                                    errnoText("cannot create " + (base / folderName).string()));
                ::unlinkat(baseFd.get(), pendingName.c_str(), 0);
                return failed;
            }
            ::unlinkat(baseFd.get(), pendingName.c_str(), 0);
            m_path = base / folderName;
            m_lock = base / lockName;
            m_lockFd = lockFd.release();
            return {};
        }
        ::unlinkat(baseFd.get(), pendingName.c_str(), 0);
    }
    return {ErrorKind::Io, "cannot find a free name in " + base.string()};
}

void InstanceFolder::release() {
    if (m_lockFd < 0)
        return;
    // The folder goes first: a folder without its lock counts as dead.
    Fd baseFd(::open(m_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.get() >= 0) {
        removeTreeAt(baseFd.get(), m_path.filename().string(), 0);
        ::unlinkat(baseFd.get(), m_lock.filename().c_str(), 0);
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    m_path.clear();
    m_lock.clear();
}

int InstanceFolder::clearDeadInstances(const fs::path& base, const std::string& program) {
    Fd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.get() < 0)
        return 0;
    const uid_t uid = ::geteuid();
    const std::string prefix = program + "-";
    const std::string pendingPrefix = "." + prefix;
    std::vector<std::string> locks, folders, pendings;
    {
        int listFd = ::dup(baseFd.get());
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return 0;
        }
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            auto rest = [&](const std::string& head, const std::string& tail) -> std::string {
                if (name.size() < head.size() + tail.size() || name.compare(0, head.size(), head) ||
                    name.compare(name.size() - tail.size(), tail.size(), tail))
                    return {};
                return name.substr(head.size(), name.size() - head.size() - tail.size());
            };
            if (isSuffix(rest(prefix, kLockExt)))
                locks.push_back(name);
            else if (isSuffix(rest(prefix, "")))
                folders.push_back(name);
            else if (isSuffix(rest(pendingPrefix, kNewExt)))
                pendings.push_back(name);
        }
        ::closedir(dir);
    }

    int removed = 0;
    for (const std::string& lockName : locks) {
        struct stat st;
        Fd fd(openOwnedFile(baseFd.get(), lockName, uid, st));
        if (fd.get() < 0 || !lockIsFree(fd.get()) || !stillNamed(baseFd.get(), lockName, st))
            continue;
        const std::string folderName = lockName.substr(0, lockName.size() - (sizeof(kLockExt) - 1));
        // Keep the lock while the folder is only partly gone, so that a
        // later start tries again.
        if (removeOwnedFolder(baseFd.get(), folderName, uid)) {
            ::unlinkat(baseFd.get(), lockName.c_str(), 0);
            ++removed;
        }
    }
    for (const std::string& folderName : folders) {
        // Locks come into being before their folders and go after them, so
        // a folder without one is left over from a dead instance.
        struct stat st;
        const std::string lockName = folderName + kLockExt;
        if (::fstatat(baseFd.get(), lockName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT)
            continue;
        if (::fstatat(baseFd.get(), folderName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != uid)
            continue;
        if (removeOwnedFolder(baseFd.get(), folderName, uid))
            ++removed;
    }
    for (const std::string& name : pendings) {
        struct stat st;
        Fd fd(openOwnedFile(baseFd.get(), name, uid, st));
        if (fd.get() >= 0 && lockIsFree(fd.get()) && stillNamed(baseFd.get(), name, st))
            ::unlinkat(baseFd.get(), name.c_str(), 0);
    }
    return removed;
}

} // namespace sc
