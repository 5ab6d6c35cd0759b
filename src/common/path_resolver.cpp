// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/path_resolver.h"

#include <QString>
#include <vector>

namespace fs = std::filesystem;

namespace sc {

namespace {

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Both names are decoded from UTF-8 and compared by Qt, so case is ignored for letters outside
// ASCII too.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// The entry of folder whose name equals part ignoring case; empty when none.
std::string findIgnoringCase(const fs::path& folder, const std::string& part) {
    // The error-code forms do not throw: a folder that is absent or unreadable counts as having no
    // match.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return {};
    std::string best;
    // A failing increment turns the iterator into the end iterator, so the loop stops and the best
    // name so far is returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Listing order is unspecified, so the smallest name in byte order is taken. For "readme"
        // beside "README" and "Readme" the result is "README".
        if (sameIgnoringCase(name, part) && (best.empty() || name < best))
            best = std::move(name);
    }
    return best;
}

} // namespace

std::optional<std::string> normaliseStoredName(std::string_view stored) {
    if (stored.empty() || stored.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string name(stored);
    // Must run before the absolute checks, so that "\x" and "\\server\x" are caught by the test
    // for a leading "/".
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name[0] == '/')
        return std::nullopt;
    if (name.size() >= 2 && isDriveLetter(name[0]) && name[1] == ':')
        return std::nullopt;

    std::string out;
    size_t pos = 0;
    // With "<=" a name ending in "/" gives one last empty part, which is skipped. "a//b\" yields
    // "a", "", "b", "" and becomes "a/b".
    while (pos <= name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos)
            end = name.size();
        std::string_view part(name.data() + pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Refused even where the path would stay inside, as in "a/../b".
        if (part == "..")
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out += part;
    }
    // Names such as "." or "./" have no parts left.
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<fs::path> resolveStoredName(const fs::path& root, std::string_view stored) {
    std::optional<std::string> name = normaliseStoredName(stored);
    if (!name)
        return std::nullopt;

    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < name->size()) {
        size_t end = name->find('/', pos);
        if (end == std::string::npos)
            end = name->size();
        parts.emplace_back(*name, pos, end - pos);
        pos = end + 1;
    }

    fs::path result = root;
    // Cleared at the first part without a match; nothing can exist below it, so later parts skip
    // the lookup.
    bool matching = true;
    for (const std::string& part : parts) {
        if (matching) {
            std::error_code ec;
            // The link itself is examined, not its target, so a dangling symbolic link still
            // counts as an exact match.
            if (fs::exists(fs::symlink_status(result / part, ec))) {
                result /= part;
                continue;
            }
            std::string found = findIgnoringCase(result, part);
            if (!found.empty()) {
                result /= found;
                continue;
            }
            matching = false;
        }
        result /= part;
    }
    return result;
}

} // namespace sc
