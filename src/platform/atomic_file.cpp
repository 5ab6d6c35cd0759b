// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace {

constexpr char kTempInfix[] = ".tmp-";
constexpr size_t kTempSuffixLength = 6;

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path dir = target.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// The process's umask without changing it: umask() both reads and sets it,
// which would race with files other threads create meanwhile.
mode_t currentUmask() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "Umask:") == 0)
                return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
        return mode_t(022);
    }();
    return mask;
}

std::string randomSuffix() {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof(chars) - 2);
    std::string s;
    for (size_t i = 0; i < kTempSuffixLength; ++i)
        s += chars[pick(random)];
    return s;
}

bool isTempSuffix(const std::string& s) {
    if (s.size() != kTempSuffixLength)
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : m_target(std::move(target)) {
    const std::filesystem::path dir = folderOf(m_target);
    // An unnamed file first: nothing stays behind when the writer dies.
    m_fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_temp = m_target.string() + kTempInfix + "XXXXXX";
        m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
        if (m_fd < 0) {
            fail("cannot create " + m_temp);
            m_temp.clear();
            return;
        }
        // mkstemp makes 0600; keep the umask-derived mode a plain file would get.
        fchmod(m_fd, 0666 & ~currentUmask());
    }
    // Held until the file is renamed or removed. A file system without
    // locks still writes; its leftovers then count as live.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::fail(const std::string& what) {
    if (m_status)
        m_status = Status(ErrorKind::Io, what + ": " + std::strerror(errno));
}

void AtomicFile::discard() {
    // The name goes first, while the lock still says that it is ours.
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool AtomicFile::write(const void* data, size_t size) {
    if (m_fd < 0 || !m_status)
        return false;
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write " + m_target.string());
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            fail("cannot write " + m_target.string());
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool AtomicFile::makeExecutable() {
    if (m_fd < 0 || ::fchmod(m_fd, 0777 & ~currentUmask()) == 0)
        return m_fd >= 0;
    fail("cannot make " + m_target.string() + " executable");
    return false;
}

Status AtomicFile::commit(bool durable) {
    if (m_fd < 0 || !m_status) {
        discard();
        return m_status ? Status(ErrorKind::Io, "cannot write " + m_target.string()) : m_status;
    }
    if (durable && ::fsync(m_fd) != 0)
        fail("cannot write " + m_target.string());
    if (m_status.ok() && m_temp.empty()) {
        // The unnamed file gets a name beside the target for the rename.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = m_target.string() + kTempInfix + randomSuffix();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_temp = name;
                break;
            }
            if (errno != EEXIST) {
                fail("cannot create " + name);
                break;
            }
        }
        if (m_status.ok() && m_temp.empty()) {
            errno = EEXIST;
            fail("cannot create a temporary name for " + m_target.string());
        }
    }
    if (m_status.ok() && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        fail("cannot replace " + m_target.string());
    if (!m_status) {
        discard();
        return m_status;
    }
    m_temp.clear();
    // Closing gives the lock back; a durable commit's data reached the disk
    // with fsync already.
    ::close(m_fd);
    m_fd = -1;
    if (!durable)
        return {};
    int dfd = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

Status writeFileAtomically(const std::filesystem::path& target, const void* data, size_t size) {
    AtomicFile f(target);
    f.write(data, size);
    return f.commit();
}

int removeStaleTemporaries(const std::filesystem::path& target) {
    const std::string prefix = target.filename().string() + kTempInfix;
    if (prefix.size() == sizeof(kTempInfix) - 1)
        return 0;
    const int dirFd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    std::vector<std::string> names;
    if (const int listFd = ::dup(dirFd); listFd >= 0) {
        if (DIR* dir = ::fdopendir(listFd)) {
            while (const dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name.size() == prefix.size() + kTempSuffixLength &&
                    name.compare(0, prefix.size(), prefix) == 0 &&
                    isTempSuffix(name.substr(prefix.size())))
                    names.push_back(name);
            }
            ::closedir(dir);
        } else {
            ::close(listFd);
        }
    }
    int removed = 0;
    for (const std::string& name : names) {
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat now {};
        // A writer holds its lock from before the name exists until the name
        // is gone; a free lock means that the writer is dead.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
            ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

} // namespace sc
