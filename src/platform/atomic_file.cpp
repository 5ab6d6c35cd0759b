// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

AtomicFile::AtomicFile(std::filesystem::path target) : m_target(std::move(target)) {
    m_temp = m_target.string() + ".tmp-XXXXXX";
    m_fd = mkstemp(m_temp.data());
    if (m_fd < 0) {
        fail("cannot create " + m_temp);
        m_temp.clear();
        return;
    }
    // mkstemp makes 0600; keep the umask-derived mode a plain file would get.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(m_fd, 0666 & ~mask);
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::fail(const std::string& what) {
    if (m_error.empty())
        m_error = what + ": " + std::strerror(errno);
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

bool AtomicFile::write(const void* data, size_t size) {
    if (m_fd < 0 || !m_error.empty())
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
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool AtomicFile::commit(bool durable) {
    if (m_fd < 0 || !m_error.empty()) {
        discard();
        return false;
    }
    if (durable && ::fsync(m_fd) != 0)
        fail("cannot flush " + m_target.string());
    if (::close(m_fd) != 0)
        fail("cannot close " + m_target.string());
    m_fd = -1;
    if (m_error.empty() && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        fail("cannot replace " + m_target.string());
    if (!m_error.empty()) {
        discard();
        return false;
    }
    m_temp.clear();
    if (!durable)
        return true;
    std::filesystem::path dir = m_target.parent_path();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool writeFileAtomically(const std::filesystem::path& target, const void* data, size_t size) {
    AtomicFile f(target);
    return f.write(data, size) && f.commit();
}

} // namespace sc
