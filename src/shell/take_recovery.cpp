// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/take_recovery.h"

#include "common/common_unit.h"
#include "platform/user_folders.h"
#include "recording/recording_files.h"
#include "recording/recording_recovery.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Rescues recordings and unwritten copies that a dead program instance left behind, in steps that
// use only folder names, lock files and a size file as their state. setAsideInterruptedTakes
// brings takes out of the instance folders to "<program>.take-N" in the base; keepSetAsideTakes
// then moves these to "take-N" in the kept folder, tries to recover them and lists those worth
// offering. A listed take can be measured, copied into a work folder or discarded. keepTakeFiles
// takes the short way for a single work folder. What a step cannot move stays where it was, so a
// later run can try again.
constexpr char kSizeFile[] = "take.size";
constexpr char kPartialExt[] = ".partial";

// Uses lstat, so a symbolic link to a folder does not count, and neither does a folder of another
// user.
bool ownedFolder(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// "<program>-XXXXXX": the folder of one instance.
bool isInstanceName(const std::string& name, const std::string& program) {
    const std::string prefix = program + "-";
    // With program "sc", "sc-Ab3xY9" passes: 3 characters of prefix and 6 letters or digits.
    // "sc-take-1" has the same length but fails on its second dash.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + long(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// An instance is dead when its lock is gone or nobody holds it.
bool instanceDead(const fs::path& folder) {
    const fs::path lock = folder.string() + ".lock";
    struct stat st;
    // Only a lock that does not exist proves the instance dead. After any other error its state is
    // unknown, and the folder is left alone.
    if (::lstat(lock.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // O_NOFOLLOW refuses a link put there since the lstat; O_CLOEXEC keeps a child process from
    // inheriting the descriptor and with it the lock.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes the call fail at once instead of waiting for a running instance to end.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // gives the lock back at once
    return free;
}

// Returns the first free number from 1 up. A leftover "take-3.partial" also makes 3 taken, and so
// does a dangling link, since links are not followed. The name is only found, not reserved;
// claimFolder does that.
fs::path freeName(const fs::path& folder, const std::string& stem) {
    for (int n = 1;; ++n) {
        fs::path candidate = folder / (stem + std::to_string(n));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)) &&
            !fs::exists(fs::symlink_status(candidate.string() + kPartialExt, ec)))
            return candidate;
    }
}

void writeSize(const fs::path& folder, const InterruptedRecording& take) {
    const fs::path file = folder / kSizeFile;
    // An existing size file wins, so going over the same take again keeps the size first written.
    if (fs::exists(file))
        return;
    std::ofstream out(file);
    out << take.captureRect.width() << ' ' << take.captureRect.height() << '\n';
}

bool holdsTake(const fs::path& folder) {
    std::error_code ec;
    return holdsInterruptedRecording(folder) ||
           fs::is_regular_file(folder / (std::string(kRecFrameStoreBase) + ".sc60"), ec);
}

// The bare names of the take files in folder.
std::vector<std::string> takeFileNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type;
        // The link itself is examined, so a symbolic link to a take file is not listed.
        if (isTakeFile(name) && fs::is_regular_file(fs::symlink_status(it->path(), type)))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Claims a new folder "<stem><n>" in parent; empty when none can be made.
fs::path claimFolder(const fs::path& parent, const std::string& stem) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path candidate = freeName(parent, stem);
        // mkdir tests and creates in one step: if another process took the name after freeName
        // looked, EEXIST leads to a new try with the next free number.
        if (::mkdir(candidate.c_str(), 0700) == 0)
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Puts the named files of `from` into the new folder `target` (a second
// name on the same file system, else a copy), then removes them from
// `from`. On a failure nothing is removed and target goes again.
Status moveFilesInto(const fs::path& from, const std::vector<std::string>& names,
                     const fs::path& target, QSize size) {
    for (const std::string& name : names) {
        std::error_code ec;
        fs::create_hard_link(from / name, target / name, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(from / name, target / name, ec);
        }
        if (ec) {
            // The originals are all still in place here, so only second names and copies are lost.
            std::error_code ignored;
            fs::remove_all(target, ignored);
            return {ErrorKind::Io, (target / name).string() + ": " + ec.message()};
        }
    }
    // A size file that came along with the take is kept. The default QSize counts as empty and
    // writes none.
    if (!size.isEmpty() && !fs::exists(target / kSizeFile)) {
        std::ofstream out(target / kSizeFile);
        out << size.width() << ' ' << size.height() << '\n';
    }
    for (const std::string& name : names) {
        std::error_code ignored;
        fs::remove(from / name, ignored);
    }
    return {};
}

// Moves a folder to target; across file systems by a complete copy first.
bool moveFolder(const fs::path& from, const fs::path& target) {
    std::error_code ec;
    fs::rename(from, target, ec);
    if (!ec)
        return true;
    // Other errors, such as missing rights, are not worked around by copying: the folder stays
    // where it is.
    if (ec != std::errc::cross_device_link)
        return false;
    // The copy grows under the partial name and gets the final one by a rename within one file
    // system, so a folder with the final name is complete even after a crash.
    const fs::path partial = target.string() + kPartialExt;
    fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec)
        fs::rename(partial, target, ec);
    if (ec) {
        fs::remove_all(partial, ec);
        return false;
    }
    // The take is complete at target by now, so the outcome of this removal does not change the
    // result.
    fs::remove_all(from, ec);
    return true;
}

} // namespace

bool isTakeFile(const std::string& name) {
    if (name == kSizeFile)
        return true;
    if (name.compare(0, 3, "rec") == 0)
        return true;
    // Something must stand before the extension: "a.cap" passes, ".cap" alone does not.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".cap") == 0;
}

// Returns the new folder, or an empty path when there was nothing to keep. It tries keptFolder
// first and base second; if both fail, the files are still in workFolder.
Result<fs::path> keepTakeFiles(const fs::path& workFolder, const fs::path& keptFolder,
                               const fs::path& base, const std::string& program,
                               QSize captureSize) {
    const std::vector<std::string> names = takeFileNames(workFolder);
    if (names.empty())
        return fs::path();
    // This error stands when keptFolder is empty or cannot be made; later failures replace it.
    Status kept(ErrorKind::Io, "cannot create " + keptFolder.string());
    if (!keptFolder.empty() && makePrivateFolders(keptFolder)) {
        const fs::path target = claimFolder(keptFolder, "take-");
        if (target.empty())
            kept = Status(ErrorKind::Io, "cannot create a folder in " + keptFolder.string() + ": " +
                                             std::strerror(errno));
        else if (kept = moveFilesInto(workFolder, names, target, captureSize); kept)
            return target;
    }
    // Beside the instance folders, where the next start finds them.
    if (!base.empty()) {
        const fs::path target = claimFolder(base, program + ".take-");
        if (!target.empty() && moveFilesInto(workFolder, names, target, captureSize))
            return target;
    }
    // Reports why the kept folder failed, not the fallback in base.
    return kept.error();
}

std::vector<fs::path> setAsideInterruptedTakes(const fs::path& base, const std::string& program) {
    std::vector<fs::path> result;
    std::error_code ec;
    const std::string keptStem = program + ".take-";
    // Collected first and handled after the loop, because the moves create new entries in the very
    // folder being listed.
    std::vector<fs::path> instances;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        if (!ownedFolder(path))
            continue;
        // The size of kPartialExt includes the terminating zero, 9 in all, so the last 8
        // characters are compared: "sc.take-2" is listed, "sc.take-2.partial" is not.
        if (name.compare(0, keptStem.size(), keptStem) == 0) {
            // Set aside by an earlier start that could not keep it.
            if (name.size() < sizeof(kPartialExt) ||
                name.compare(name.size() - (sizeof(kPartialExt) - 1), std::string::npos,
                             kPartialExt) != 0)
                result.push_back(path);
        } else if (isInstanceName(name, program) && instanceDead(path)) {
            instances.push_back(path);
        }
    }
    for (const fs::path& instance : instances) {
        std::vector<fs::path> folders;
        std::error_code inner;
        for (fs::directory_iterator it(instance, inner), end; !inner && it != end;
             it.increment(inner))
            if (ownedFolder(it->path()))
                folders.push_back(it->path());
        folders.push_back(instance); // last: renaming it moves the others
        for (const fs::path& folder : folders) {
            // An interrupted recording moves with its whole folder; otherwise just the take files
            // are picked out.
            const std::optional<InterruptedRecording> take = findInterruptedRecording(folder);
            if (!take) {
                // A finished take the import had not made a scene of yet, or
                // sounds it kept: only those files go aside.
                const std::vector<std::string> names = takeFileNames(folder);
                if (names.empty())
                    continue;
                const fs::path target = claimFolder(base, keptStem);
                if (!target.empty() && moveFilesInto(folder, names, target, {}))
                    result.push_back(target);
                continue;
            }
            writeSize(folder, *take);
            // A rename needs only a free name, not a claimed folder. If it fails, the take stays
            // in the instance folder for a later start.
            const fs::path target = freeName(base, keptStem);
            std::error_code moved;
            fs::rename(folder, target, moved);
            if (!moved)
                result.push_back(target);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Works like setAsideInterruptedTakes, for copies. Run it before that one: a renamed instance
// folder no longer has an instance name, so copies inside it would not be found.
std::vector<fs::path> setAsideUnwrittenCopies(const fs::path& base, const std::string& program) {
    std::vector<fs::path> result;
    const std::string stem = program + ".copy-";
    std::vector<fs::path> instances;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        if (!ownedFolder(path))
            continue;
        if (name.compare(0, stem.size(), stem) == 0)
            result.push_back(path);
        else if (isInstanceName(name, program) && instanceDead(path))
            instances.push_back(path);
    }
    for (const fs::path& instance : instances) {
        std::error_code inner;
        std::vector<fs::path> copies;
        for (fs::directory_iterator it(instance, inner), end; !inner && it != end;
             it.increment(inner)) {
            const std::string name = it->path().filename().string();
            std::error_code list;
            // Without its copy.list a copy folder is passed over and stays in the instance.
            if (name.compare(0, 6, ".copy-") == 0 && ownedFolder(it->path()) &&
                fs::is_regular_file(it->path() / "copy.list", list))
                copies.push_back(it->path());
        }
        for (const fs::path& copy : copies) {
            const fs::path target = freeName(base, stem);
            std::error_code moved;
            fs::rename(copy, target, moved);
            if (!moved)
                result.push_back(target);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<fs::path> keepSetAsideTakes(const std::vector<fs::path>& takes,
                                        const fs::path& keptFolder) {
    std::vector<fs::path> kept;
    const bool haveFolder = !keptFolder.empty() && makePrivateFolders(keptFolder);
    for (const fs::path& take : takes) {
        // A moved take is not added here, because the listing of keptFolder below finds it
        // together with those of earlier starts.
        if (haveFolder && moveFolder(take, freeName(keptFolder, "take-")))
            continue;
        kept.push_back(take); // stays set aside in the base
    }
    std::error_code ec;
    if (haveFolder)
        for (fs::directory_iterator it(keptFolder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Leaves out copies that moveFolder did not finish.
            if (ownedFolder(it->path()) && name.find(kPartialExt) == std::string::npos)
                kept.push_back(it->path());
        }
    std::vector<fs::path> result;
    for (const fs::path& folder : kept) {
        if (const std::optional<InterruptedRecording> take = findInterruptedRecording(folder)) {
            writeSize(folder, *take);
            // A take that cannot be recovered stays where it is and is offered all the same.
            (void)recoverRecording(*take);
        }
        // Tested after the recovery, on what the folder holds by then. A take that was already
        // finished counts through its frame store.
        if (holdsTake(folder))
            result.push_back(folder);
    }
    std::sort(result.begin(), result.end());
    return result;
}

QSize keptTakeSize(const fs::path& take) {
    std::ifstream in(take / kSizeFile);
    int w = 0, h = 0;
    // Both sides must lie in 1 to 16384: "1920 1080" is accepted, while "0 1080", a single number
    // or a missing file gives an invalid size.
    if (!(in >> w >> h) || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return {};
    return QSize(w, h);
}

// Copies only files whose names begin with "rec", replacing those of the same name; the size file
// and ".cap" files are left out, and the take itself stays. After a failure, files copied so far
// remain in workFolder.
Status copyTakeInto(const fs::path& take, const fs::path& workFolder) {
    std::error_code ec;
    fs::create_directories(workFolder, ec);
    for (fs::directory_iterator it(take, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, 3, "rec") != 0 || !it->is_regular_file())
            continue;
        std::error_code copied;
        fs::copy_file(it->path(), workFolder / name, fs::copy_options::overwrite_existing, copied);
        if (copied)
            return {ErrorKind::Io, name + ": " + copied.message()};
    }
    // A listing error ends the loop like a normal end, so without this test a partial copy would
    // pass as success.
    if (ec)
        return {ErrorKind::Io, ec.message()};
    return {};
}

bool discardKeptTake(const fs::path& take) {
    // The whole tree is deleted, so a link or a folder of another user is refused first.
    if (!ownedFolder(take))
        return false;
    std::error_code ec;
    fs::remove_all(take, ec);
    return !ec;
}

// Empty when no data folder is set, which keepTakeFiles and keepSetAsideTakes both accept as
// having no kept folder.
fs::path keptTakesFolder() {
    const std::string& data = ucommon().appDataFolder;
    return data.empty() ? fs::path() : fs::path(data) / "Recovered";
}

} // namespace sc
