// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sc {

// Binary settings records kept as one file per value: a key such as
// "Show Crafter 11/Configuration" is a chain of folders under the store's
// root and the value name ("Data") is the file, holding the record's bytes
// unchanged. Folders are made with mode 0700 and files end with mode 0600;
// every write replaces the whole file atomically.
//
// Key components are separated by "/" or "\"; empty components are skipped.
// Key components and value names may hold any text: bytes that cannot stand
// in a file name ("/", "\", ".", "%", control bytes) are written as "%XX",
// so a name can never leave the store. An empty value name is the key's
// unnamed value.
class RecordStore {
public:
    // The store under $XDG_CONFIG_HOME/show-crafter.
    RecordStore();
    explicit RecordStore(std::filesystem::path root);

    static std::filesystem::path defaultRoot();
    const std::filesystem::path& root() const { return m_root; }

    // The stored bytes when the value exists and has exactly expectedSize
    // bytes; nothing otherwise, so the caller keeps its defaults.
    std::optional<std::vector<uint8_t>> read(const std::string& key, const std::string& value,
                                             size_t expectedSize) const;
    // The stored bytes of a value of variable size, nothing when the value
    // is missing or longer than maxSize.
    std::optional<std::vector<uint8_t>> readUpTo(const std::string& key, const std::string& value,
                                                 size_t maxSize) const;

    Status write(const std::string& key, const std::string& value, const void* data, size_t size);
    Status write(const std::string& key, const std::string& value,
                 const std::vector<uint8_t>& bytes) {
        return write(key, value, bytes.data(), bytes.size());
    }

    // Deletes a value; ok when it is gone afterwards.
    Status remove(const std::string& key, const std::string& value);

    // Names of the values of a key, in no particular order.
    std::vector<std::string> valueNames(const std::string& key) const;

    // File that holds a value (for diagnostics and tests).
    std::filesystem::path valuePath(const std::string& key, const std::string& value) const;

private:
    std::filesystem::path keyPath(const std::string& key) const;
    std::optional<std::vector<uint8_t>> readFile(const std::string& key, const std::string& value,
                                                 size_t minSize, size_t maxSize) const;

    std::filesystem::path m_root;
};

} // namespace sc
