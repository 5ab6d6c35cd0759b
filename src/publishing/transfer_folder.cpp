// SPDX-License-Identifier: GPL-3.0-or-later
// Copying the outputs of an export into the chosen folder.
#include "publishing/transfer_folder.h"

#include "publishing/export_progress.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Copies the outputs of an export so that the files already in the chosen folder are touched only
// after every new one is complete. copyToFolder makes a Staging folder inside the destination,
// Copier fills it output by output, and moveIntoPlace then swaps the results over their targets by
// rename. Staging has to lie inside the destination because rename and link work only within one
// file system. The steps share one TKExportProgress, which carries the byte count, the bar, the
// cancel state and the error lines. The staging folder goes when its object dies, unless a
// roll-back could not restore everything.
constexpr size_t kChunk = size_t(1) << 20;
// Staging folders are named "<prefix><process id>-XXXXXX".
constexpr const char* kStagingPrefix = ".sc-export-";

std::string withName(const char* format, const std::string& name) {
    return QString::fromUtf8(format).arg(QString::fromStdString(name)).toStdString();
}

// An empty reason adds nothing, so a cancelled copy gives just the first sentence.
std::string cannotSave(const std::string& name, const std::string& why) {
    std::string text = withName("%1 cannot be saved.", name);
    if (!why.empty())
        text += " " + why;
    return text;
}

std::string errnoText(int error) {
    std::string text = std::strerror(error);
    return text.empty() ? text : text + ".";
}

// New and renamed entries are part of the folder's own data, so syncing the files alone does not
// secure their names. This is best effort: a folder that cannot be opened is skipped and nothing
// is reported.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Staging folders of exports whose process is gone.
void removeStaleStaging(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kStagingPrefix, 0) != 0 || !it->is_directory(ec))
            continue;
        // Reading stops at the dash after the digits: ".sc-export-4711-aB3xYz" gives 4711. A name
        // without digits gives 0 and is left alone, since kill with 0 would address this process's
        // own group.
        const long pid = std::strtol(name.c_str() + std::strlen(kStagingPrefix), nullptr, 10);
        // Signal 0 delivers nothing and only tests whether the process exists. Other errors do not
        // count as gone: EPERM, for one, means a live process of another user, whose folder must
        // stay.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

// A folder beside the targets in which the new outputs are put together;
// removed with whatever it still holds when the object dies.
class Staging {
public:
    explicit Staging(const fs::path& folder) {
        std::string pattern =
            (folder / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-XXXXXX"))
                .string();
        // mkdtemp writes the unique ending over the six X in place, so it needs a writable buffer
        // holding the full path. The path is stored only on success.
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        else
            m_error = errnoText(errno);
    }
    ~Staging() {
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove_all(m_path, ec);
        }
    }
    // A copy would have two destructors removing the same folder.
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string& error() const { return m_error; }
    const fs::path& path() const { return m_path; }
    // Leaves the folder and what it holds where it is.
    void keep() { m_path.clear(); }

private:
    // Empty when the folder could not be made or after keep(); ok() is then false and the
    // destructor removes nothing.
    fs::path m_path;
    std::string m_error;
};

// Whether two files hold the same bytes.
bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Differing sizes settle the question without reading. A missing file, as on a first export,
    // also ends here with false.
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec) ||
        fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    std::vector<uint8_t> x(kChunk), y(kChunk);
    while (same) {
        const ssize_t n = ::read(fa, x.data(), x.size());
        if (n <= 0) {
            // At the end of the first file the second must end too; the extra one-byte read
            // catches a file that grew after the sizes were compared. A read error on the first
            // file gives false.
            same = n == 0 && ::read(fb, y.data(), 1) == 0;
            break;
        }
        ssize_t got = 0;
        // A read may return less than asked for, so the second file is read until it has as many
        // bytes as the first gave: for n = 1048576 that may be 600000 and then 448576. A shorter
        // result counts as different.
        while (got < n) {
            const ssize_t m = ::read(fb, y.data() + got, size_t(n - got));
            if (m <= 0)
                break;
            got += m;
        }
        same = got == n && std::memcmp(x.data(), y.data(), size_t(n)) == 0;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

class Copier {
public:
    explicit Copier(TKExportProgress& progress) : m_progress(progress) {}

    // Copies one file to `target` (a new file); name is what messages call
    // it. When `current` (what the folder holds now) has the same bytes, it
    // is linked instead: a player that did not change needs no space again.
    bool copyFile(const fs::path& source, const fs::path& target, const std::string& name,
                  const fs::path& current) {
        // Equal bytes are not enough, as a file system may refuse hard links; the ordinary copy
        // below then takes over. The link stays valid when the old target is later moved aside and
        // deleted.
        if (sameContent(source, current) && ::link(current.c_str(), target.c_str()) == 0) {
            std::error_code ec;
            // A linked file counts with its full size, so the bar advances as if it had been
            // copied.
            m_progress.setBytesDone(m_progress.bytesDone() + int64_t(fs::file_size(source, ec)));
            showProgress(0, 0);
            return true;
        }
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return failed(name, errnoText(errno));
        std::error_code ec;
        const int64_t size = int64_t(fs::file_size(source, ec));
        // The whole size is counted before the first byte is copied; showProgress takes it off
        // again and adds what has really been written.
        m_progress.setBytesDone(m_progress.bytesDone() + (ec ? 0 : size));
        // O_EXCL makes an existing staged file an error instead of overwriting it.
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) {
            // close may change errno, so the reason is saved first.
            const int error = errno;
            ::close(in);
            return failed(name, errnoText(error));
        }
        std::vector<uint8_t> buffer(kChunk);
        int64_t copied = 0;
        std::string why;
        bool ok = true;
        while (ok) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = errnoText(errno);
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // write may accept only part of the buffer, so the rest is offered again from where it
            // stopped.
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    why = errnoText(errno);
                    ok = false;
                } else {
                    done += w;
                }
            }
            copied += n;
            showProgress(size, copied);
            m_progress.processMessages();
            // Cancel is looked at once per chunk. It leaves the reason empty, and the loop ends
            // through ok.
            if (m_progress.cancelled())
                ok = false;
        }
        ::close(in);
        // The data must be on disk before this file can replace an older one. Write errors that
        // the system held back can also show up here.
        if (ok && ::fsync(out) != 0) {
            why = errnoText(errno);
            ok = false;
        }
        // close runs even after a failure to release the descriptor, but its error counts only if
        // nothing failed earlier, so the first reason is the one reported.
        if (::close(out) != 0 && ok) {
            why = errnoText(errno);
            ok = false;
        }
        struct stat st {};
        // Carries over the permissions, such as the executable bit of a player. A failure here
        // does not fail the copy.
        if (ok && ::stat(source.c_str(), &st) == 0)
            ::chmod(target.c_str(), st.st_mode & 07777);
        return ok || failed(name, why);
    }

    // The walk creates the subfolders and only lists the files. Copying starts afterwards, so
    // every parent folder exists and an error in the walk is reported before any file of this
    // folder is copied.
    bool copyFolder(const fs::path& source, const fs::path& target, const fs::path& current) {
        std::error_code ec;
        const std::string name = source.filename().string();
        // An existing folder also gives false, but without an error code; the message then has no
        // reason.
        if (!fs::create_directory(target, ec))
            return failed(name, ec ? ec.message() + "." : std::string());
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end;
             it.increment(ec)) {
            // Links are left out here as in outputSize, so the copied bytes match the total.
            if (it->is_symlink(ec))
                continue;
            const fs::path rel = fs::relative(it->path(), source, ec);
            if (it->is_directory(ec)) {
                // false without an error only means that the folder was there already.
                if (!fs::create_directories(target / rel, ec) && ec)
                    return failed((source.filename() / rel).string(), ec.message() + ".");
            } else if (it->is_regular_file(ec)) {
                files.push_back(rel);
            }
        }
        // An error ends the walk early and leaves the list short, which must not pass for a
        // complete folder.
        if (ec)
            return failed(name, ec.message() + ".");
        for (const fs::path& rel : files)
            if (!copyFile(source / rel, target / rel, (source.filename() / rel).string(),
                          current / rel))
                return false;
        syncFolder(target);
        return true;
    }

    // Returns false in every case, so callers can report and give up in one statement.
    bool failed(const std::string& name, const std::string& why) {
        m_progress.addError(cannotSave(name, why));
        return false;
    }

private:
    void showProgress(int64_t fileSize, int64_t copied) {
        const int64_t total = m_progress.bytesTotal();
        if (total <= 0)
            return;
        // bytesDone already includes the whole current file. With a total of 400, 100 done before,
        // and 60 of a 200-byte file copied, this is 300 - 200 + 60 = 160, so the bar shows 40.
        const double done = double(m_progress.bytesDone() - fileSize + copied);
        m_progress.setBar(int(std::nearbyint(std::clamp(done / double(total), 0.0, 1.0) * 100)));
    }

    TKExportProgress& m_progress;
};

// Moves the staged outputs over the targets: each old target is first
// moved aside into the staging folder, then the new one into its place. A
// failed move puts back everything moved so far. Renames within one folder
// need no space, so this step does not fail for a full disk.
bool moveIntoPlace(Staging& staging, const fs::path& folder, const std::vector<std::string>& names,
                   std::string& failedName, std::string& why) {
    // Lies inside the staging folder, so after a successful swap the old outputs are deleted
    // together with it.
    const fs::path aside = staging.path() / ".old";
    if (::mkdir(aside.c_str(), 0700) != 0) {
        failedName = names.empty() ? std::string() : names.front();
        why = errnoText(errno);
        return false;
    }
    // Records how far each output got, so that the roll-back reverses only renames that took
    // place. oldAside stays false where no target existed.
    struct Moved {
        std::string name;
        bool oldAside = false;
        bool newInPlace = false;
    };
    std::vector<Moved> done;
    auto rollBack = [&] {
        bool restored = true;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const fs::path target = folder / it->name;
            // The new output has to leave first, because a folder cannot be renamed onto one that
            // is not empty.
            if (it->newInPlace && ::rename(target.c_str(), (staging.path() / it->name).c_str()))
                restored = false;
            if (it->oldAside && ::rename((aside / it->name).c_str(), target.c_str()))
                restored = false;
        }
        if (!restored) {
            // What could not be put back stays where it lies now.
            why += " The earlier files are kept in " + aside.string() + ".";
            // Staging's destructor would otherwise delete the earlier files that are still in
            // there.
            staging.keep();
        }
    };
    for (const std::string& name : names) {
        const fs::path target = folder / name;
        Moved m{name};
        struct stat st {};
        // lstat looks at a link itself, so even a dangling link in the target's place is moved
        // aside.
        if (::lstat(target.c_str(), &st) == 0) {
            if (::rename(target.c_str(), (aside / name).c_str()) != 0) {
                failedName = name;
                // Set before rollBack, which may append to it. This output is not in the list yet,
                // as nothing of it was moved.
                why = errnoText(errno);
                rollBack();
                return false;
            }
            m.oldAside = true;
        }
        if (::rename((staging.path() / name).c_str(), target.c_str()) != 0) {
            failedName = name;
            why = errnoText(errno);
            // Listed before the roll-back because its old target may already be aside and has to
            // return.
            done.push_back(m);
            rollBack();
            return false;
        }
        m.newInPlace = true;
        done.push_back(m);
    }
    syncFolder(folder);
    return true;
}

} // namespace

bool fileInUse(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec) || fs::is_directory(file, ec))
        return false;
    // Opened without O_TRUNC, so the contents stay untouched. Linux refuses to open a running
    // program's file for writing, which is how a player still in use is noticed; missing
    // permission gives the same answer.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

int64_t outputSize(const fs::path& output) {
    std::error_code ec;
    if (fs::is_regular_file(output, ec))
        return int64_t(fs::file_size(output, ec));
    int64_t total = 0;
    if (fs::is_directory(output, ec))
        for (fs::recursive_directory_iterator it(output, ec), end; !ec && it != end;
             it.increment(ec))
            if (!it->is_symlink(ec) && it->is_regular_file(ec))
                total += int64_t(it->file_size(ec));
    return total;
}

int64_t outputsSize(const std::vector<fs::path>& outputs) {
    int64_t total = 0;
    for (const fs::path& output : outputs)
        total += outputSize(output);
    return total;
}

bool copyToFolder(const std::vector<fs::path>& outputs, const std::string& folder,
                  TKExportProgress& progress) {
    progress.addTask(outputs.size() == 1 ? "copy file" : "copy files");
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        progress.addError("Location does not exist");
        return false;
    }
    const fs::path target(folder);
    removeStaleStaging(target);
    Copier copier(progress);
    // Lives until the function returns, so each early return below also removes the outputs staged
    // so far.
    Staging staging(target);
    if (!staging.ok()) {
        progress.addError(
            withName("No files can be written into %1.", target.lexically_normal().string()) + " " +
            staging.error());
        return false;
    }
    std::vector<std::string> names;
    for (const fs::path& output : outputs) {
        const std::string name = output.filename().string();
        // A target held by another program is asked about before anything
        // of the new export is put into place.
        while (fileInUse(target / name)) {
            if (!progress.askRetry(withName("Cannot copy %1.\r\nIt is being used by another "
                                            "program.\r\nClose any programs that might be "
                                            "using the file and try again.",
                                            name)))
                return copier.failed(name, std::string());
        }
        // The present target is passed along so that unchanged files can be linked instead of
        // copied.
        const bool ok = fs::is_directory(output, ec)
                            ? copier.copyFolder(output, staging.path() / name, target / name)
                            : copier.copyFile(output, staging.path() / name, name, target / name);
        if (!ok)
            return false;
        names.push_back(name);
    }
    // The staged names are synced before the swap begins.
    syncFolder(staging.path());
    std::string failedName, why;
    if (!moveIntoPlace(staging, target, names, failedName, why))
        return copier.failed(failedName, why);
    progress.endTask();
    return true;
}

} // namespace sc
