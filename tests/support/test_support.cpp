// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sc::test {

// Gives tests their folders, temporary environment changes, a small file system, and whole-file
// reads and writes. Folder lookups share one helper, which takes an environment variable when it
// is set and not empty and a built-in default otherwise. The guard classes acquire in the
// constructor and give back in the destructor, so a test that returns early still cleans up.
// SmallFileSystem mounts over a TempDir it owns, so its mount has to go before that folder is
// removed.
static fs::path envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return fs::path(v && *v ? v : fallback);
}

fs::path dataDir() {
    return envOr("SC_TEST_DATA", SC_DEFAULT_TEST_DATA);
}

fs::path artifactsDir() {
    fs::path dir = envOr("SC_ARTIFACTS", SC_DEFAULT_ARTIFACTS);
    fs::create_directories(dir);
    return dir;
}

void keepArtifact(const fs::path& file, const std::string& name) {
    fs::copy_file(file, artifactsDir() / name, fs::copy_options::overwrite_existing);
}

void keepArtifact(const std::vector<uint8_t>& bytes, const std::string& name) {
    writeFile(artifactsDir() / name, bytes);
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and m_path can be set only
    // after the call.
    std::string tmpl = (fs::temp_directory_path() / "sc-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

SmallFileSystem::SmallFileSystem(uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) ==
        0) {
        m_mounted = true;
        return;
    }
    m_why = std::string("cannot mount a small tmpfs for the test (it needs root): ") +
            std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
    // This body runs before m_dir is destroyed, so remove_all then meets a plain folder;
    // MNT_DETACH succeeds even while files there are still open.
    if (m_mounted)
        ::umount2(m_dir.path().c_str(), MNT_DETACH);
}

void SmallFileSystem::fill(uint64_t leave) {
    struct statvfs st {};
    if (::statvfs(m_dir.path().c_str(), &st) != 0)
        return;
    const uint64_t free = uint64_t(st.f_bavail) * st.f_frsize;
    if (free <= leave)
        return;
    // Append mode lets a second call grow the same filler. With 1048576 bytes free and 4096 to
    // leave, the loop writes 15 full blocks and a last one of 61440.
    std::ofstream out(m_dir.path() / ".filler", std::ios::binary | std::ios::app);
    const std::vector<char> block(64 * 1024, 'f');
    for (uint64_t left = free - leave; left > 0 && out;) {
        const uint64_t n = std::min<uint64_t>(left, block.size());
        out.write(block.data(), std::streamsize(n));
        left -= n;
    }
}

EnvGuard::EnvGuard(const char* name, const std::optional<std::string>& value) : m_name(name) {
    // The old value is copied because setenv may invalidate the pointer from getenv. The name is
    // kept only as a pointer, so it must outlive the guard.
    if (const char* old = std::getenv(name))
        m_old = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

EnvGuard::~EnvGuard() {
    if (m_old)
        ::setenv(m_name, m_old->c_str(), 1);
    else
        ::unsetenv(m_name);
}

unsigned modeOf(const fs::path& p) {
    struct stat st;
    // A failure gives ~0u, which no real mode can equal, since those are masked to 07777.
    if (::lstat(p.c_str(), &st) != 0)
        return ~0u;
    return st.st_mode & 07777;
}

std::vector<uint8_t> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace sc::test
