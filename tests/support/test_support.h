// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sc::test {

// Folder of the checked-in fixtures (tests/data, or $SC_TEST_DATA).
std::filesystem::path dataDir();

// Folder that receives copies of files a user would get, so outside tools can
// check them ($SC_ARTIFACTS, default build/artifacts). Created on demand.
std::filesystem::path artifactsDir();

// Copies a produced file into the artifacts folder under the given name.
void keepArtifact(const std::filesystem::path& file, const std::string& name);
void keepArtifact(const std::vector<uint8_t>& bytes, const std::string& name);

// A fresh empty folder for one test, removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets (or, with nullopt, unsets) an environment variable for one scope and
// restores it afterwards.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A small file system of its own (tmpfs of `bytes` bytes) mounted on an
// empty folder for one test, so that writes run out of space for real.
// Mounting needs root; where it is refused, mounted() is false and why()
// says so (the test then skips).
class SmallFileSystem {
public:
    explicit SmallFileSystem(uint64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }
    // Fills the free space but `leave` bytes with a file of its own.
    void fill(uint64_t leave = 0);

private:
    TempDir m_dir;
    bool m_mounted = false;
    std::string m_why;
};

// Mode bits (07777) of a path, not following a final symlink.
unsigned modeOf(const std::filesystem::path& p);

std::vector<uint8_t> readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

} // namespace sc::test
