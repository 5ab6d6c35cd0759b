// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace sc {

namespace {

// An environment variable that holds an absolute path; relative values are
// invalid under the XDG conventions and count as unset.
fs::path absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to the empty string also counts as unset: its first character is the
    // terminator, not '/'.
    if (!v || v[0] != '/')
        return {};
    return fs::path(v);
}

bool isFolder(const fs::path& p) {
    struct stat st;
    // stat() follows symbolic links, so a link to a folder counts as a folder.
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Value of one user-dirs.dirs line's right-hand side: "$HOME/..." or "/...".
fs::path expandUserDir(const std::string& value) {
    const std::string home = "$HOME";
    if (value.compare(0, home.size(), home) == 0) {
        std::string rest = value.substr(home.size());
        // Only "$HOME" alone or "$HOME/..." refers to the home folder; "$HOMEX/a" leaves "X/a",
        // which starts with another character, and gives an empty path.
        if (!rest.empty() && rest[0] != '/')
            return {};
        fs::path h = homeFolder();
        if (h.empty())
            return {};
        // Joined as text because the rest starts with '/': the path operator "/" would take
        // "/Documents" as absolute and drop the home folder.
        return rest.empty() ? h : fs::path(h.string() + rest);
    }
    if (!value.empty() && value[0] == '/')
        return fs::path(value);
    return {};
}

} // namespace

fs::path homeFolder() {
    if (fs::path h = absoluteEnv("HOME"); !h.empty())
        return h;
    // Reached when HOME is unset, empty or relative. The entry lies in storage that belongs to the
    // C library, so the path is copied out at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return fs::path(pw->pw_dir);
    return {};
}

fs::path xdgConfigHome() {
    if (fs::path p = absoluteEnv("XDG_CONFIG_HOME"); !p.empty())
        return p;
    fs::path h = homeFolder();
    return h.empty() ? h : h / ".config";
}

fs::path xdgDataHome() {
    if (fs::path p = absoluteEnv("XDG_DATA_HOME"); !p.empty())
        return p;
    fs::path h = homeFolder();
    return h.empty() ? h : h / ".local" / "share";
}

fs::path xdgUserDir(const std::string& key) {
    const std::string var = "XDG_" + key + "_DIR";
    if (fs::path p = absoluteEnv(var.c_str()); !p.empty())
        return p;
    fs::path config = xdgConfigHome();
    if (config.empty())
        return {};
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    fs::path found;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // The "=" is part of the comparison, so the name must end exactly there and a longer name
        // with the same beginning does not match.
        if (line.compare(start, var.size() + 1, var + "=") != 0)
            continue;
        std::string value = line.substr(start + var.size() + 1);
        // Trailing blanks and a carriage return go first; otherwise the closing quote would not be
        // the last character and the quotes would stay in the value.
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        found = expandUserDir(value); // the last line of a key wins, as in a shell
    }
    return found;
}

fs::path documentsFolder() {
    if (fs::path p = xdgUserDir("DOCUMENTS"); !p.empty())
        return p;
    return homeFolder();
}

fs::path desktopFolder() {
    if (fs::path p = xdgUserDir("DESKTOP"); !p.empty())
        return p;
    fs::path h = homeFolder();
    return h.empty() ? h : h / "Desktop";
}

fs::path temporaryBase() {
    fs::path p = absoluteEnv("TMPDIR");
    return isFolder(p) ? p : fs::path("/tmp");
}

fs::path executableFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink() cuts a long path without an error and adds no terminator. A result that fills
        // the buffer may be cut, so the call is repeated with twice the room: 4096, then 8192.
        if (size_t(n) < buf.size())
            return fs::path(std::string(buf.data(), size_t(n))).parent_path();
        buf.resize(buf.size() * 2);
    }
}

bool makePrivateFolders(const fs::path& folder) {
    if (folder.empty())
        return false;
    if (isFolder(folder))
        return true;
    fs::path parent = folder.parent_path();
    // The recursion ends at an existing folder, at the root, which is its own parent, or at the
    // first part of a relative path, whose parent is empty.
    if (!parent.empty() && parent != folder && !makePrivateFolders(parent))
        return false;
    // EEXIST is no failure, since another process may have made the folder in the meantime. A
    // plain file of that name is caught by the check that follows.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isFolder(folder);
}

std::string withTrailingSlash(const fs::path& folder) {
    std::string s = folder.string();
    // Stops at one character so that the root stays "/"; "/a//" shrinks to "/a" and then becomes
    // "/a/".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

} // namespace sc
