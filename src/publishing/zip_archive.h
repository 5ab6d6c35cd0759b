// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// Writes a new ZIP archive. Members are kept until commit(), which writes
// the archive under a temporary name and renames it over the target only
// when it is complete, so a failed or abandoned archive never replaces an
// older file.
class TKZipWriter {
public:
    explicit TKZipWriter(std::filesystem::path target);
    ~TKZipWriter();
    TKZipWriter(const TKZipWriter&) = delete;
    TKZipWriter& operator=(const TKZipWriter&) = delete;

    // A member from memory; name uses "/" between folders.
    void addBytes(const std::string& name, std::string bytes, bool compress = true);
    // A member from a file (read at commit).
    void addFile(const std::string& name, const std::filesystem::path& file);
    // A folder's files below prefix + "/", recursively; false when it cannot
    // be listed.
    bool addFolder(const std::string& prefix, const std::filesystem::path& folder);

    // An error when the archive could not be written whole.
    Status commit();

private:
    struct Member {
        std::string name;
        std::string bytes;
        std::filesystem::path file;
        bool compress = true;
    };
    std::filesystem::path m_target;
    std::vector<Member> m_members;
};

// Zips the files (and folders, with their files below their names) into
// zip, each under its own name without its path. An existing zip is
// replaced only when the new one is complete. An error on any failure.
Status zipFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& zip);

// Reads archives that come from outside: every size is checked against the
// caps before anything is inflated.
class TKZipReader {
public:
    // Caps of one member and of all members read together (uncompressed).
    static constexpr uint64_t kMemberCap = 64ull << 20;
    static constexpr uint64_t kTotalCap = 256ull << 20;
    static constexpr uint64_t kEntryCap = 10000;

    TKZipReader();
    ~TKZipReader();
    TKZipReader(const TKZipReader&) = delete;
    TKZipReader& operator=(const TKZipReader&) = delete;

    // An error when the file is no ZIP archive or holds too many members.
    Status open(const std::filesystem::path& file);
    bool has(std::string_view name) const;
    // The member's bytes; an error when it is missing, larger than the caps
    // allow or damaged.
    Result<std::string> read(std::string_view name);

private:
    struct Archive;
    std::unique_ptr<Archive> m_archive;
    uint64_t m_readTotal = 0;
};

} // namespace sc
