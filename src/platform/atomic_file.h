// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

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
//
// The temporary file has no name while it is written (O_TMPFILE) where the
// file system allows, so a writer that is killed leaves nothing behind; it is
// linked as "<target>.tmp-XXXXXX" only for the rename. Elsewhere it is made
// under that name from the start. Either way the writer holds an exclusive
// flock on it until it is renamed or removed, which tells a live writer's
// temporary file from one left by a dead writer (removeStaleTemporaries).
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(const void* data, size_t size);
    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    // Gives the file the execute bits the umask allows (a program's mode).
    bool makeExecutable();
    // Flushes, renames over the target and syncs the folder. The first
    // failure so far, if any; the target then keeps its old content. Not durable:
    // the same without waiting for the disk, for files rewritten often that
    // only need to survive the program (the rename keeps them whole).
    Status commit(bool durable = true);
    // The first failure with the system's reason (ok when none), for
    // example "cannot write /x/a.psc: No space left on device".
    const Status& status() const { return m_status; }

private:
    void fail(const std::string& what);
    void discard();

    std::filesystem::path m_target;
    std::string m_temp; // empty while the file has no name
    int m_fd = -1;
    Status m_status;
};

// Replaces a file's whole content atomically. On failure the target is untouched.
Status writeFileAtomically(const std::filesystem::path& target, const void* data, size_t size);
inline Status writeFileAtomically(const std::filesystem::path& target,
                                  const std::vector<uint8_t>& bytes) {
    return writeFileAtomically(target, bytes.data(), bytes.size());
}

// Deletes the temporary files of target ("<target>.tmp-XXXXXX") that writers
// which are gone left behind: files of this user that nobody holds locked.
// Files of live writers, of other users and anything that is not a regular
// file stay. Answers how many were removed.
int removeStaleTemporaries(const std::filesystem::path& target);

} // namespace sc
