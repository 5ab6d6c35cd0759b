// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/project_recovery.h"

#include "common/recovery_copy.h"
#include "common/ui/progress_window.h"
#include "model/project.h"
#include "platform/atomic_file.h"
#include "platform/user_folders.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Keeps copies of changed projects on disk and finds those left by ended instances. A timer or a
// caller takes a snapshot of a project, a background job writes it into a locked folder, and the
// result returns to this object's thread as a queued call. The folder's lock tells a running owner
// from an ended one, since the system drops it when the process ends. Jobs carry a numeric key and
// shared handles instead of the project, and they leave m_entries alone, so a project may close
// while its copy is being written.
constexpr char kLockFile[] = "owner.lock";
constexpr char kPackFile[] = "movie.psc";
constexpr char kInfoFile[] = "movie.info";
// Used both to name new folders and to recognise them at the next start.
constexpr char kFolderStem[] = "movie-";
constexpr int kDefaultIntervalSeconds = 120;

// lstat does not follow links, so a symbolic link to a folder is refused, as is a folder of
// another user.
bool ownedFolder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Claims a new "movie-<n>" folder of the kept folder, locked by this process.
std::shared_ptr<RecoveryFolderLock> claimCopyFolder(const fs::path& keptFolder) {
    if (keptFolder.empty() || !makePrivateFolders(keptFolder))
        return nullptr;
    for (int n = 1; n < 100000; ++n) {
        const fs::path folder = keptFolder / (kFolderStem + std::to_string(n));
        // mkdir succeeds for just one process, which makes the number a claim. With movie-1 and
        // movie-2 present, the result is movie-3. Errors other than EEXIST end the search, since
        // they do not depend on the number being taken.
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        auto lock = std::make_shared<RecoveryFolderLock>();
        // Another instance looking for old copies may lock the new folder before this one does;
        // then the next number is tried. The remove below takes only an empty folder, so one with
        // that instance's lock file stays.
        if (lock->acquire(folder))
            return lock;
        std::error_code ec;
        fs::remove(folder, ec);
    }
    return nullptr;
}

// "key=value" lines; values keep everything after the first "=".
std::string infoText(const TKProject& project) {
    std::ostringstream out;
    out << "name=" << project.name() << '\n';
    // A project never saved gets an empty value, which the reader keeps as an empty path.
    out << "file=" << (project.fileName().empty() ? std::string() : project.filePath().string())
        << '\n';
    out << "version=" << int(project.fileMajorVersion()) << '.' << int(project.fileMinorVersion())
        << '\n';
    // The text ends with a newline, and copyIfChanged relies on it when it appends its "folder="
    // line.
    return out.str();
}

// Lines without "=" and unknown keys are skipped, and fields not mentioned keep their values.
// "name=a=b" gives the name "a=b".
void readInfoText(const std::string& text, RecoveredMovie& movie) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "name") {
            movie.name = value;
        } else if (key == "folder") {
            movie.folder = value;
        } else if (key == "file") {
            movie.file = value;
        } else if (key == "version") {
            int major = 0, minor = 0;
            // Both numbers are taken or neither: "9.5" is stored, while "12.0" or a bare "9"
            // leaves the default of 11.0.
            if (std::sscanf(value.c_str(), "%d.%d", &major, &minor) == 2 && major > 0 &&
                major <= 11 && minor >= 0 && minor <= 9) {
                movie.majorVersion = major;
                movie.minorVersion = minor;
            }
        }
    }
}

// A missing or unreadable file reads as empty text, so a pack without its info is still offered
// with default fields.
void readInfo(const fs::path& file, RecoveredMovie& movie) {
    std::ifstream in(file);
    readInfoText(std::string(std::istreambuf_iterator<char>(in), {}), movie);
}

} // namespace

// ---- RecoveryFolderLock ---------------------------------------------------------------

RecoveryFolderLock::~RecoveryFolderLock() {
    // Closing drops the lock but leaves the files, so a copy survives the end of the program.
    release();
}

RecoveryFolderLock::RecoveryFolderLock(RecoveryFolderLock&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_fd(other.m_fd) {
    // Without this the destructor of the moved-from object would close the descriptor and drop the
    // lock its new owner counts on.
    other.m_fd = -1;
    other.m_folder.clear();
}

RecoveryFolderLock& RecoveryFolderLock::operator=(RecoveryFolderLock&& other) noexcept {
    // Moving onto itself would otherwise release the very lock it should keep.
    if (this != &other) {
        release();
        m_folder = std::move(other.m_folder);
        m_fd = other.m_fd;
        other.m_fd = -1;
        other.m_folder.clear();
    }
    return *this;
}

// A lock already held is given up first, even if the new folder then cannot be locked.
bool RecoveryFolderLock::acquire(const fs::path& folder) {
    release();
    if (!ownedFolder(folder))
        return false;
    const fs::path file = folder / kLockFile;
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
    // the lock after this process ended. O_NOFOLLOW refuses a link in place of the lock file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB fails at once instead of waiting for the owner. flock belongs to the opened file, so
    // a second open within this same process is refused as well, and a search skips the folders of
    // its own projects.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Set only once the lock is held, so a descriptor of 0 or more means locked.
    m_folder = folder;
    m_fd = fd;
    return true;
}

void RecoveryFolderLock::removeFolder() {
    if (m_fd < 0)
        return;
    std::error_code ec;
    // The copy goes before the lock, so nobody takes a half-removed folder
    // for a copy to offer.
    for (const char* name : {kInfoFile, kPackFile})
        fs::remove(m_folder / name, ec);
    // Leftovers of interrupted writes must go too, because the folder itself is removed only when
    // empty.
    removeStaleTemporaries(m_folder / kPackFile);
    removeStaleTemporaries(m_folder / kInfoFile);
    fs::remove(m_folder / kLockFile, ec);
    fs::remove(m_folder, ec);
    // This comes last since it clears m_folder, from which the paths above are built. The empty
    // path also tells a job sharing this lock that there is nowhere to write.
    release();
}

void RecoveryFolderLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_folder.clear();
}

// ---- Copies of ended instances ----------------------------------------------------------

std::vector<RecoveredMovie> findRecoveredMovies(const fs::path& keptFolder) {
    std::vector<RecoveredMovie> found;
    std::error_code ec;
    // With the error_code forms a missing kept folder gives an empty list, and an error on the way
    // ends the search with what was found so far.
    for (fs::directory_iterator it(keptFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        // sizeof counts the terminator, so six characters are compared: "movie-12" passes and
        // "movies" does not.
        if (folder.filename().string().compare(0, sizeof(kFolderStem) - 1, kFolderStem) != 0)
            continue;
        RecoveredMovie movie;
        if (!movie.lock.acquire(folder))
            continue; // its instance still runs
        std::error_code exists;
        if (!fs::is_regular_file(folder / kPackFile, exists)) {
            movie.lock.removeFolder();
            continue;
        }
        movie.pack = folder / kPackFile;
        readInfo(folder / kInfoFile, movie);
        std::error_code time;
        // The file clock may count from another epoch than Unix time, hence the conversion. If the
        // time cannot be read, the date stays unset and the copy is still offered.
        const auto stamp = fs::last_write_time(movie.pack, time);
        if (!time)
            movie.written = QDateTime::fromSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(stamp).time_since_epoch())
                    .count());
        // The lock moves along with the entry, so the folder stays locked for as long as the
        // caller keeps it.
        found.push_back(std::move(movie));
    }
    std::sort(found.begin(), found.end(), [](const RecoveredMovie& a, const RecoveredMovie& b) {
        return a.written < b.written;
    });
    return found;
}

// ---- ProjectRecovery ----------------------------------------------------------------------

ProjectRecovery::ProjectRecovery(fs::path keptFolder, ProjectList projects, Warn warn,
                                 QObject* parent)
    : QObject(parent), m_keptFolder(std::move(keptFolder)), m_projects(std::move(projects)),
      m_warn(std::move(warn)) {
    connect(&m_timer, &QTimer::timeout, this, &ProjectRecovery::copyChanged);
}

ProjectRecovery::~ProjectRecovery() = default;

int ProjectRecovery::defaultIntervalSeconds() {
    if (const char* value = std::getenv("SC_RECOVERY_INTERVAL")) {
        char* end = nullptr;
        const long seconds = std::strtol(value, &end, 10);
        // The whole value must be a number from 1 to 86400: "90" is used, while "90s", "0" and
        // "90000" fall back to the default.
        if (end != value && *end == 0 && seconds > 0 && seconds <= 24 * 3600)
            return int(seconds);
    }
    return kDefaultIntervalSeconds;
}

void ProjectRecovery::start(int seconds) {
    m_timer.start(std::max(seconds, 1) * 1000);
}

// An interval of 0 means start was never called, and ending a suspension must not set such a timer
// running. Only the timer stops: direct calls still take copies.
void ProjectRecovery::suspend(bool on) {
    if (on)
        m_timer.stop();
    else if (m_timer.interval() > 0)
        m_timer.start();
}

void ProjectRecovery::copyChanged() {
    const std::vector<TKProject*> open = m_projects ? m_projects() : std::vector<TKProject*>();
    // Projects that went without a word leave no copy behind.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const TKProject* project = it->first;
        // The iterator moves on before forget erases the entry it pointed to; erasing from a map
        // leaves the other iterators valid.
        ++it;
        if (std::find(open.begin(), open.end(), project) == open.end())
            forget(*project);
    }
    for (TKProject* project : open)
        copyIfChanged(*project);
}

bool ProjectRecovery::copyIfChanged(TKProject& project) {
    // A long job in the progress window (open, save, import) has the project
    // half done; the next tick takes it.
    if (progressForm() || !project.modified() || project.workFolder().empty())
        return false;
    Entry& entry = m_entries[&project];
    // Keys start at 1, so 0 marks an entry that has none yet.
    if (entry.key == 0)
        entry.key = m_nextKey++;
    if (entry.copiedChange == project.changeCount())
        return false;
    if (!entry.lock) {
        // The folder is claimed with the first copy and kept for the later ones, which replace
        // each other in it.
        entry.lock = claimCopyFolder(m_keptFolder);
        if (!entry.lock) {
            written(entry.key, false, "cannot create a folder in " + m_keptFolder.string());
            return false;
        }
    }
    // The frozen files lie beside the working folder, on its file system.
    std::string frozen =
        (fs::path(project.workFolder()).parent_path().parent_path() / ".copy-XXXXXX").string();
    // mkdtemp writes the chosen name into the string. If it fails, an empty path is passed on
    // instead of the unfilled pattern.
    if (!::mkdtemp(frozen.data()))
        frozen.clear();
    auto copy = std::make_shared<TRecoveryCopy>(frozen);
    // The snapshot is taken here, on the caller's thread; the job below works from it and does not
    // touch the project.
    if (Status taken = project.takeRecoveryCopy(*copy); !taken) {
        written(entry.key, false, taken.message());
        return false;
    }
    // The count is noted at the snapshot, not after the write. Edits made during the write raise
    // it and get a copy at the next tick, and a failure sets it back to 0.
    entry.copiedChange = project.changeCount();
    const uint64_t key = entry.key;
    // The job's own share keeps the folder locked while it writes, even when the entry is already
    // erased.
    const std::shared_ptr<RecoveryFolderLock> lock = entry.lock;
    const std::string info = infoText(project);
    m_writer.submit(key, [this, key, lock, copy, info](const std::atomic<bool>& cancelled) {
        const fs::path folder = lock->folder();
        if (folder.empty() || cancelled)
            return;
        // Kept beside its frozen files first: when the program dies while
        // the pack is written, the next start writes it from there.
        // A copy that cannot be kept there is still written now.
        (void)copy->persist(info + "folder=" + folder.string() + "\n");
        removeStaleTemporaries(folder / kPackFile);
        Status status = copy->write(folder / kPackFile, [&cancelled] { return cancelled.load(); });
        // The info follows the pack, so a job cut off in between may leave a pack with older info
        // or none, which the reader accepts.
        if (status)
            status = writeFileAtomically(folder / kInfoFile, info.data(), info.size());
        const bool ok = status.ok();
        const std::string error = status.message();
        if (ok)
            copy->markWritten();
        if (cancelled)
            return;
        // The result is queued because written uses m_entries and may call m_warn, which belong to
        // this object's thread.
        QMetaObject::invokeMethod(
            this, [this, key, ok, error] { written(key, ok, error); }, Qt::QueuedConnection);
    });
    return true;
}

// The entry is looked up by key, and its project must still be open before its name is read. A
// result that comes after the project closed is ignored.
void ProjectRecovery::written(uint64_t key, bool ok, const std::string& why) {
    const std::vector<TKProject*> open = m_projects ? m_projects() : std::vector<TKProject*>();
    for (auto& [project, entry] : m_entries) {
        if (entry.key != key || std::find(open.begin(), open.end(), project) == open.end())
            continue;
        if (ok) {
            // A success arms the warning again, so a later run of failures is reported once more.
            entry.warned = false;
            return;
        }
        // The next tick tries again.
        entry.copiedChange = 0;
        std::fprintf(stderr, "Show Crafter: the recovery copy of \"%s\" cannot be written: %s\n",
                     project->name().c_str(), why.c_str());
        if (!entry.warned && m_warn) {
            // Set before the call, so a failure reported while m_warn is still running does not
            // warn twice.
            entry.warned = true;
            m_warn(*project, why);
        }
        return;
    }
}

void ProjectRecovery::forget(const TKProject& project) {
    const auto it = m_entries.find(&project);
    if (it == m_entries.end())
        return;
    const std::shared_ptr<RecoveryFolderLock> lock = it->second.lock;
    // Runs once a copy being written has stopped.
    m_writer.cancel(it->second.key, [lock](const std::atomic<bool>&) {
        if (lock)
            lock->removeFolder();
    });
    // A result still on its way finds no entry with its key. If the project changes again, it gets
    // a new key and a new folder.
    m_entries.erase(it);
}

void ProjectRecovery::adopt(const TKProject& project, RecoveredMovie movie) {
    Entry& entry = m_entries[&project];
    if (entry.key == 0)
        entry.key = m_nextKey++;
    entry.lock = std::make_shared<RecoveryFolderLock>(std::move(movie.lock));
    // The recovered copy counts as current, so the next one is taken only after a further change,
    // into the same folder.
    entry.copiedChange = project.changeCount();
}

void ProjectRecovery::completeCopies(const std::vector<fs::path>& folders,
                                     std::function<void()> then) {
    // With no folders `then` runs directly, inside this call; otherwise it is queued by the last
    // job.
    if (folders.empty()) {
        if (then)
            then();
        return;
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        const fs::path folder = folders[i];
        const bool last = i + 1 == folders.size();
        // Keys come from the same counter as those of projects, so cancelling a project's copy
        // cannot hit one of these jobs.
        m_writer.submit(m_nextKey++, [this, folder, last,
                                      then](const std::atomic<bool>& cancelled) {
            std::string note;
            std::optional<TRecoveryCopy> copy = TRecoveryCopy::fromFolder(folder, &note);
            if (copy && !cancelled) {
                RecoveredMovie info;
                readInfoText(note, info);
                std::shared_ptr<RecoveryFolderLock> lock = std::make_shared<RecoveryFolderLock>();
                // The noted folder is used only if it lies directly in the kept folder and can be
                // locked. With a kept folder /k, "/k/movie-3" qualifies and "/old/movie-3" leads
                // to a newly claimed folder.
                if (info.folder.empty() || info.folder.parent_path() != m_keptFolder ||
                    !lock->acquire(info.folder))
                    lock = claimCopyFolder(m_keptFolder);
                Status status;
                if (lock)
                    status = copy->write(lock->folder() / kPackFile,
                                         [&cancelled] { return cancelled.load(); });
                if (lock && status)
                    status =
                        writeFileAtomically(lock->folder() / kInfoFile, note.data(), note.size());
                // The lock is tested as well because without a folder nothing was written and
                // status still has its initial value.
                const bool ok = lock && status.ok();
                const std::string error = status.message();
                if (!ok) {
                    copy->keepFolder();
                    std::fprintf(stderr,
                                 "Show Crafter: the recovery copy in %s cannot be written: %s\n",
                                 folder.c_str(), error.c_str());
                }
                // Free before the copies are offered.
                if (lock)
                    lock->release();
            } else if (!copy) {
                // Reached only when no copy could be read. A cancelled job with a complete copy
                // does not come here, so its folder is not deleted by this step.
                std::error_code ec;
                fs::remove_all(folder, ec); // nothing complete in it
            }
            // Runs even if some copies failed, so the caller is not left waiting.
            if (last && then)
                QMetaObject::invokeMethod(this, then, Qt::QueuedConnection);
        });
    }
}

// The folder is known from the moment it is claimed, so the pack may not be in it yet.
fs::path ProjectRecovery::copyFolder(const TKProject& project) const {
    const auto it = m_entries.find(&project);
    if (it == m_entries.end() || !it->second.lock)
        return {};
    return it->second.lock->folder();
}

} // namespace sc
