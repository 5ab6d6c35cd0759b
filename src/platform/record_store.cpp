// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/record_store.h"

#include "platform/atomic_file.h"
#include "platform/user_folders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sc {

namespace {

// The name of the unnamed value: a lone "%" is never produced by escaping.
const char kUnnamed[] = "%";

// Encoder and decoder share this test, so a byte is escaped exactly where the decoder demands it.
// Escaping each '.' stops a component such as ".." from climbing out of the store. Bytes from 0x80
// up pass unchanged, which leaves UTF-8 text as it is.
bool mustEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '.' || c == '%';
}

std::string escapeName(const std::string& name) {
    if (name.empty())
        return kUnnamed;
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned char because a signed UTF-8 byte would be negative and give
    // a wrong index into hex.
    for (unsigned char c : name) {
        if (mustEscape(c)) {
            out += '%';
            // High nibble first: '.' is 0x2E, so "a.b" becomes "a%2Eb".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Inverse of escapeName; nothing for file names escapeName cannot produce
// (temporary files of an unfinished write, files put there by hand).
std::optional<std::string> unescapeName(const std::string& file) {
    if (file == kUnnamed)
        return std::string();
    std::string out;
    for (size_t i = 0; i < file.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(file[i]);
        if (c == '%') {
            // Both digits must lie inside the name: "a%2" has size 3 and i = 1, so i + 2 = 3 is
            // refused.
            if (i + 2 >= file.size())
                return std::nullopt;
            int hi = hexDigit(file[i + 1]), lo = hexDigit(file[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            unsigned char d = static_cast<unsigned char>(hi * 16 + lo);
            // Refuses an escape for a byte that needs none: "%41" would decode to "A", which
            // escapeName writes plainly.
            if (!mustEscape(d))
                return std::nullopt;
            out += char(d);
            i += 2;
        } else if (mustEscape(c)) {
            // A raw byte from the escaped set marks a foreign file, so "notes.txt" is not taken
            // for a value.
            return std::nullopt;
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

RecordStore::RecordStore() : m_root(defaultRoot()) {}

RecordStore::RecordStore(fs::path root) : m_root(std::move(root)) {}

fs::path RecordStore::defaultRoot() {
    fs::path config = xdgConfigHome();
    // An empty path means there is no store and is passed on as it is; appending the folder name
    // would give a path relative to the current directory.
    return config.empty() ? config : config / "show-crafter";
}

fs::path RecordStore::keyPath(const std::string& key) const {
    fs::path p = m_root;
    size_t start = 0;
    // For "a//b" the rounds yield "a", an empty component that is skipped, and "b"; start is then
    // 5, past the size of 4, and the loop ends. A key without components gives the root itself.
    while (start <= key.size()) {
        size_t end = key.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = key.size();
        // Escaping comes after the split, so the separators still count as separators. Empty
        // components never reach escapeName, which would turn them into the unnamed value's "%".
        if (end > start)
            p /= escapeName(key.substr(start, end - start));
        start = end + 1;
    }
    return p;
}

fs::path RecordStore::valuePath(const std::string& key, const std::string& value) const {
    return keyPath(key) / escapeName(value);
}

std::optional<std::vector<uint8_t>> RecordStore::readFile(const std::string& key,
                                                          const std::string& value, size_t minSize,
                                                          size_t maxSize) const {
    if (m_root.empty())
        return std::nullopt;
    fs::path file = valuePath(key, value);
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link; links among the
    // folders above it are still followed.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<std::vector<uint8_t>> result;
    // Type and size come from the open descriptor, so they describe the file being read even if
    // its name passes to another file meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        uint64_t(st.st_size) >= minSize && uint64_t(st.st_size) <= maxSize) {
        std::vector<uint8_t> bytes(size_t(st.st_size));
        size_t done = 0;
        bool ok = true;
        // read may deliver fewer bytes than asked, so each round goes on from done until the
        // measured size is reached.
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false; // shrank or failed while read: not the record we sized
                break;
            }
            done += size_t(n);
        }
        if (ok)
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::optional<std::vector<uint8_t>>
RecordStore::read(const std::string& key, const std::string& value, size_t expectedSize) const {
    // Equal limits turn the range check into an exact match.
    return readFile(key, value, expectedSize, expectedSize);
}

std::optional<std::vector<uint8_t>>
RecordStore::readUpTo(const std::string& key, const std::string& value, size_t maxSize) const {
    // With a lower limit of 0, an empty file gives an empty vector, distinct from the nullopt of a
    // missing value.
    return readFile(key, value, 0, maxSize);
}

Status RecordStore::write(const std::string& key, const std::string& value, const void* data,
                          size_t size) {
    if (m_root.empty())
        return {ErrorKind::Missing, "no folder for settings (HOME is not set)"};
    fs::path folder = keyPath(key);
    if (!makePrivateFolders(folder))
        return {ErrorKind::Io, "cannot create " + folder.string() + ": " + std::strerror(errno)};
    fs::path file = folder / escapeName(value);
    AtomicFile out(file);
    out.write(data, size);
    if (Status committed = out.commit(); !committed)
        return committed;
    // The mode is set on the final name, after the commit. If this fails, the caller gets an error
    // although the new bytes are already in place.
    if (::chmod(file.c_str(), 0600) != 0)
        return {ErrorKind::Io, "cannot restrict " + file.string() + ": " + std::strerror(errno)};
    return {};
}

Status RecordStore::remove(const std::string& key, const std::string& value) {
    if (m_root.empty())
        return {};
    fs::path file = valuePath(key, value);
    // ENOENT also covers a missing key folder, so deleting a value twice succeeds both times.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return {ErrorKind::Io, "cannot delete " + file.string() + ": " + std::strerror(errno)};
    return {};
}

std::vector<std::string> RecordStore::valueNames(const std::string& key) const {
    std::vector<std::string> names;
    if (m_root.empty())
        return names;
    fs::path folder = keyPath(key);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = ::readdir(dir)) {
        struct stat st;
        // Links are not followed, matching readFile. Subfolders, which are keys of their own, and
        // "." and ".." drop out as well.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        // Names are returned decoded, ready to be passed to read(); the file "%" appears as an
        // empty string.
        if (auto name = unescapeName(e->d_name))
            names.push_back(*name);
    }
    ::closedir(dir);
    return names;
}

} // namespace sc
