// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKStream;

// One entry of a journal: a type code and its bytes.
struct JournalEntry {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

// An append-only log that lets a take cut off by a crash or a kill be
// rebuilt: each entry is written whole with one system call the moment it
// is made, framed by its length and closed by a CRC-32, so a reader finds
// every entry that was written before the process died and knows where a
// torn last one begins. Used by one thread at a time.
class RecordingJournal {
public:
    RecordingJournal() = default;
    ~RecordingJournal();
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // Creates (or empties) the journal file.
    Status open(const std::filesystem::path& file);
    bool isOpen() const { return m_fd >= 0; }
    // False once a write failed; the entries before it stay readable.
    bool append(uint8_t type, const void* data, size_t size);
    bool append(uint8_t type, const TKStream& payload);
    void close();
    // Closes and deletes the file.
    void remove();
    const std::filesystem::path& path() const { return m_path; }
    // The first failure since open (ok when none).
    const Status& status() const { return m_status; }

private:
    int m_fd = -1;
    std::filesystem::path m_path;
    std::vector<uint8_t> m_buffer;
    Status m_status;
};

// Reads the whole entries at the start of a journal file; reading stops at
// a torn or damaged entry (the rest is what a cut-off write left). False
// only when the file cannot be read or is not a journal.
Status readJournal(const std::filesystem::path& file, std::vector<JournalEntry>& entries);

} // namespace sc
