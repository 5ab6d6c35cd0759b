// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/file_utils.h"

#include "platform/atomic_file.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Helpers for file names, folder creation and deletion, listings and small whole-file reads and
// writes, where failure is reported through the return value. Text comes in and goes out as UTF-8
// std::string; it passes through QString where case matters, so that letters outside ASCII fold
// too. The folder functions append to their arguments as plain strings, so most rely on a trailing
// "/". No state is kept between calls: each answer reflects the disk at that moment.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string us(const QString& s) {
    return s.toStdString();
}

// The result is a view into the caller's characters, so it must not outlive them. The casts keep
// UTF-8 bytes from 0x80 up from comparing as negative where char is signed, which would trim them
// as blanks.
std::string_view trimSpaces(std::string_view s) {
    // Trim as the system's own trim does: every character up to and including
    // the space is blank.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The name of path without folder and extension.
std::string baseNameWithoutExtension(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    // Searched after the folder is gone, so a dot in a folder name does not count. Only the last
    // extension goes: "My.Demo.psc" gives "My.Demo", and ".psc" gives an empty name.
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos)
        path = path.substr(0, dot);
    return std::string(path);
}

// Decimal integer as the project-name counter reads it; 1 when the text is
// empty, not a number or out of range.
int64_t counterValue(std::string_view rest) {
    // std::from_chars does not accept a plus sign, so one is skipped here.
    if (!rest.empty() && rest.front() == '+')
        rest.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The whole rest must be a number: "7" gives 7, while "7b", " copy" and "99999999999" (beyond
    // 32 bits) each give 1. A name that equals the base leaves nothing to parse and counts as 1 as
    // well.
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size())
        return 1;
    return value;
}

// Highest counter of name (lower case) after base (lower case), 0 when name
// does not start with base.
int64_t counterAfter(const QString& lowerName, const QString& lowerBase) {
    if (!lowerName.startsWith(lowerBase))
        return 0;
    return counterValue(us(lowerName.mid(lowerBase.size())));
}

// EEXIST tells only that something has this name, not that it is a folder. Callers therefore check
// the final path themselves.
bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    return false;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Removes every entry of the open folder dirFd; true when all went.
bool removeFolderContent(int dirFd) {
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate keeps
    // dirFd open for the calls below and for the caller.
    int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    // The names are collected before anything is deleted, so the listing is not read while its
    // folder changes.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    ::closedir(dir);

    bool all = true;
    for (const std::string& name : names) {
        struct stat st {};
        // Without following links, a link to a folder is seen as a link and goes to the plain
        // unlinkat below; its target stays untouched.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Opened relative to dirFd, and refused if the entry has become a link since it was
            // examined.
            int sub =
                ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                // The recursive call stands first, so an earlier failure cannot short-circuit it
                // and leave this sub-folder's content in place.
                all = removeFolderContent(sub) && all;
                ::close(sub);
            } else {
                all = false;
            }
            // Tried even when the sub-folder could not be opened, because an empty one can still
            // be removed.
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                all = false;
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            all = false;
        }
    }
    return all;
}

// The size test keeps the root "/" from becoming an empty path.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string cleanFileName(std::string_view text) {
    std::string out;
    // Blanks are trimmed before the forbidden characters are dropped, so a blank that only then
    // comes to the edge stays: "/ a" gives " a".
    for (char c : trimSpaces(text))
        if (std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos)
            out += c;
    return out;
}

std::string makeUniqueProjectName(const std::string& folder, const std::string& baseName,
                                  const std::vector<std::string>& openProjectNames) {
    // Both sides are lowered before comparing, so "untitled3.PSC" counts against "Untitled".
    const QString lowerBase = qs(baseName).toLower();
    int64_t highest = 0;
    std::error_code ec;
    // When the folder cannot be read, ec ends the loop and only the open projects are considered.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        fs::path name = it->path().filename();
        if (qs(name.extension().string()).toLower() != QLatin1String(".psc"))
            continue;
        highest = std::max(highest, counterAfter(qs(name.stem().string()).toLower(), lowerBase));
    }
    for (const std::string& open : openProjectNames)
        highest = std::max(highest, counterAfter(qs(open).toLower(), lowerBase));
    // The bare base name counts as 1, so 0 means no match. With "Untitled.psc" and "Untitled7.psc"
    // present, highest is 7 and the answer "Untitled8". The 64-bit type leaves room to add one to
    // the largest 32-bit counter.
    if (highest == 0)
        return baseName;
    return baseName + std::to_string(highest + 1);
}

// Several formats share a folder. The empty answer for an unknown number makes buildExportFolder
// leave that level out.
std::string exportFormatFolder(int format) {
    switch (format) {
    case 0:
    case 1:
    case 3:
        return "Flash";
    case 2:
    case 4:
        return "Standalone";
    case 5:
        return "Word";
    case 6:
        return "Images";
    case 7:
        return "Video";
    case 8:
        return "MP4-Flash Player";
    case 9:
        return "MP4-HTML5 Player";
    default:
        return {};
    }
}

std::string buildExportFolder(const std::string& base, const std::string& projectFileName,
                              const std::string& projectName, int format) {
    // A project file name takes precedence over the project name. With base "/out/", file
    // "/home/My.Demo.psc" and format 7 the result is "/out/My.Demo/Video/".
    std::string name = !projectFileName.empty() ? baseNameWithoutExtension(projectFileName)
                                                : std::string(trimSpaces(projectName));
    name = cleanFileName(name);
    // A name of dots ("..") would climb out of base; leading dots would hide
    // the folder.
    size_t firstNonDot = name.find_first_not_of('.');
    name = firstNonDot == std::string::npos ? std::string()
                                            : std::string(trimSpaces(name.substr(firstNonDot)));
    if (name.empty())
        return base;
    std::string result = base + name + "/";
    std::string formatFolder = exportFormatFolder(format);
    if (!formatFolder.empty())
        result += formatFolder + "/";
    return result;
}

std::string extractLastFolderName(std::string_view path) {
    // Only one trailing separator is dropped, so "/" alone gives an empty name.
    if (!path.empty() && isSeparator(path.back()))
        path.remove_suffix(1);
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return std::string(path);
}

std::string ensureHttpPrefix(std::string_view address) {
    QString a = qs(address);
    if (a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        a.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return std::string(address);
    return "http://" + std::string(address);
}

bool isWindowsPath(std::string_view path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 2 && letter(path[0]) && path[1] == ':')
        return true;
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

bool forceFolderPath(const std::string& root, const std::string& path) {
    if (root.empty() || path.empty() || path.compare(0, root.size(), root) != 0)
        return false;
    // The prefix test above is purely textual, so ".." is looked for as a whole path component in
    // the remainder; a name such as "a..b" passes.
    const std::string rest = path.substr(root.size());
    for (const auto& part : fs::path(rest))
        if (part == "..")
            return false;
    std::error_code ec;
    if (!isDirectory(root))
        fs::create_directories(root, ec);
    // Each "/" ends a level: root "/r/" with path "/r/a/b/" makes "/r/a/" and then "/r/a/b/". A
    // last part without "/" is not created. Single failures are ignored because the check at the
    // end decides.
    for (size_t i = 0; i < rest.size(); ++i)
        if (rest[i] == '/')
            makeFolder(root + rest.substr(0, i + 1));
    std::error_code ec2;
    return fs::exists(path, ec2);
}

// The base must exist already and end with "/", since the levels are appended to it character by
// character. An empty relative path just tells whether base is a folder.
bool createFolderChain(const std::string& base, const std::string& relative) {
    std::string level = base;
    for (char c : relative) {
        level += c;
        if (c == '/' && !makeFolder(level))
            return false;
    }
    return isDirectory(level);
}

bool deleteFolderTree(const std::string& folder, const std::string& keepFolder) {
    if (folder.empty())
        return false;
    // With a trailing slash the system would resolve a link in the last component despite
    // O_NOFOLLOW. Stripped, a folder that is itself a link makes open fail, and nothing is
    // deleted.
    const std::string target = withoutTrailingSlash(folder);
    int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool keep = false;
    if (!keepFolder.empty()) {
        struct stat a {
        }, b{};
        // Device and inode are compared instead of the text, so another spelling of the same
        // folder, or a link to it, is still recognised as the one to keep.
        keep = ::fstat(fd, &a) == 0 && ::stat(withoutTrailingSlash(keepFolder).c_str(), &b) == 0 &&
               a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    bool all = removeFolderContent(fd);
    ::close(fd);
    if (!keep && ::rmdir(target.c_str()) != 0)
        all = false;
    return all;
}

std::string createTempSubfolder(const std::string& tempFolder) {
    if (tempFolder.empty())
        return {};
    std::string temp = tempFolder;
    if (temp.back() != '/')
        temp += '/';
    std::error_code ec;
    fs::create_directories(temp, ec);
    if (!isDirectory(temp))
        return {};
    // mkdir either creates the folder or fails with EEXIST, so a folder taken
    // meanwhile by another process is simply skipped.
    for (int n = 1; n <= 1000000; ++n) {
        std::string candidate = temp + std::to_string(n);
        if (::mkdir(candidate.c_str(), 0700) == 0)
            return candidate + "/";
        // Any other error, such as a missing permission, would likely repeat for every number, so
        // the search stops.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

std::vector<std::string> listFolderNames(const std::string& folder, FolderListMode mode,
                                         bool capitalise, const std::string& extension) {
    std::vector<QString> names;
    const QString ext = qs(extension);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        QString name = qs(it->path().filename().string());
        // A separate error code, so that an entry whose type cannot be read is skipped without
        // ending the walk.
        std::error_code typeEc;
        if (mode == FolderListMode::Files) {
            if (name.contains(QLatin1String("focus"), Qt::CaseInsensitive))
                continue;
            if (!it->is_regular_file(typeEc))
                continue;
            // The extension is compared with its dot, so callers pass ".psc" rather than "psc".
            if (qs(it->path().extension().string()).compare(ext, Qt::CaseInsensitive) != 0)
                continue;
            qsizetype at = name.indexOf(ext, 0, Qt::CaseInsensitive);
            if (at >= 0 && !ext.isEmpty())
                name.remove(at, ext.size());
        } else if (mode == FolderListMode::Folders) {
            if (!it->is_directory(typeEc))
                continue;
        } else {
            continue;
        }
        name = name.toLower();
        if (capitalise && !name.isEmpty())
            name = name.left(1).toUpper() + name.mid(1);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        int c = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only by case fall back to an exact comparison, which keeps the order
        // the same whatever order the folder is read in.
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const QString& n : names)
        out.push_back(us(n));
    return out;
}

// Any error gives 0, so the result alone does not tell an empty file from an unreadable one.
int64_t getFileSize64(const std::string& fileName) {
    std::error_code ec;
    auto size = fs::file_size(fileName, ec);
    return ec ? 0 : int64_t(size);
}

std::string formatFileSize(int64_t size) {
    // Negative sizes also end here and are printed as they are.
    if (size < 1024)
        return std::to_string(size) + " bytes";
    double value;
    const char* unit;
    if (size < 1024LL * 1024) {
        value = double(size) / 1024;
        unit = " Kb";
    } else if (size < 1024LL * 1024 * 1024) {
        value = double(size) / 1048576;
        unit = " Mb";
    } else {
        value = double(size) / 1073741824;
        unit = " Gb";
    }
    // Up to two decimals, trailing zeros dropped.
    QString text = QString::number(value, 'f', 2);
    // Two decimals are always present, so the zeros stop at the point and whole digits survive:
    // 10.00 becomes "10." and then "10", and 1536 bytes give "1.5 Kb".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // Comes last because the trimming above looks for a plain point.
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return us(text) + unit;
}

// An empty file gives an empty string, which stays distinct from the empty optional of a file that
// cannot be opened.
std::optional<std::string> readFileToString(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeStringToFile(std::string_view bytes, const std::string& fileName) {
    return writeFileAtomically(fileName, bytes.data(), bytes.size()).ok();
}

} // namespace sc
