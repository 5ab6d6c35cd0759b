// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// Writes a file so that a reader sees either the old content or the whole new
// one: the bytes go into a temporary file beside the target, which is flushed
// to disk and renamed over the target by commit(). A write that fails, or an
// object destroyed without commit(), leaves the target untouched.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(const void* data, size_t size);
    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    // Flushes, renames over the target and syncs the folder. False on any
    // failure so far; the target then keeps its old content. Not durable:
    // the same without waiting for the disk, for files rewritten often that
    // only need to survive the program (the rename keeps them whole).
    bool commit(bool durable = true);
    // Text of the first failure (empty when none).
    const std::string& error() const { return m_error; }

private:
    void fail(const std::string& what);
    void discard();

    std::filesystem::path m_target;
    std::string m_temp;
    int m_fd = -1;
    std::string m_error;
};

// Replaces a file's whole content atomically. False (target untouched) on failure.
bool writeFileAtomically(const std::filesystem::path& target, const void* data, size_t size);
inline bool writeFileAtomically(const std::filesystem::path& target,
                                const std::vector<uint8_t>& bytes) {
    return writeFileAtomically(target, bytes.data(), bytes.size());
}

} // namespace sc
