// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/background_writer.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKProject;

// A folder of the kept folder that holds the recovery copy of one project,
// locked (flock on its "owner.lock") by the process whose project it is.
class RecoveryFolderLock {
public:
    RecoveryFolderLock() = default;
    ~RecoveryFolderLock();
    RecoveryFolderLock(RecoveryFolderLock&& other) noexcept;
    RecoveryFolderLock& operator=(RecoveryFolderLock&& other) noexcept;
    RecoveryFolderLock(const RecoveryFolderLock&) = delete;
    RecoveryFolderLock& operator=(const RecoveryFolderLock&) = delete;

    // Locks the folder's lock file (made when missing); false when another
    // process holds it or it cannot be made.
    bool acquire(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return m_folder; }
    // Deletes the folder with its copy, then lets go of the lock.
    void removeFolder();
    void release();

private:
    std::filesystem::path m_folder;
    int m_fd = -1;
};

// The recovery copy of a project of an instance that ended without saving
// it, locked by this process while it is offered or open.
struct RecoveredMovie {
    RecoveryFolderLock lock;
    std::filesystem::path pack; // the copy: a project file
    std::string name;           // the project's name
    std::string file;           // the project's own file; empty when never saved
    int majorVersion = 11;      // version of that file when it was opened
    int minorVersion = 0;
    QDateTime written;
    std::filesystem::path folder; // where the copy was written (its info says)
};

// The copies in the kept folder whose instances ended, oldest first; a copy
// whose folder holds no complete pack (its first copy was cut off) is
// removed. Copies of running instances are left alone.
std::vector<RecoveredMovie> findRecoveredMovies(const std::filesystem::path& keptFolder);

// Recovery copies of the open projects, so that a crash loses little: each
// modified project gets a copy in the kept folder ("movie-<n>" with the
// project file "movie.psc" and the text "movie.info"), taken in a moment on
// the GUI thread and written by a background writer that editing never
// waits for, at a fixed interval and before long jobs. A copy goes when its
// project is saved or closed without its changes.
class ProjectRecovery : public QObject {
public:
    using ProjectList = std::function<std::vector<TKProject*>()>;
    // Tells the user once that copies of a project cannot be written.
    using Warn = std::function<void(const TKProject& project, const std::string& why)>;

    ProjectRecovery(std::filesystem::path keptFolder, ProjectList projects, Warn warn,
                    QObject* parent = nullptr);
    // Copies still being written are cut short; copies that exist stay for
    // the next start (their projects were not closed).
    ~ProjectRecovery() override;

    // Copies changed projects every `seconds` seconds.
    void start(int seconds);
    // No copies by the timer while on (a take is recorded: its disk and
    // processor time come first); the interval starts again when off.
    void suspend(bool on);
    // Takes a copy of every open project that changed since its last copy.
    void copyChanged();
    // Takes a copy of the project when it changed since its last one; true
    // when one was taken.
    bool copyIfChanged(TKProject& project);
    // The project was saved, or closed without its changes: its copy goes.
    void forget(const TKProject& project);
    // The project was opened from a recovered copy, which now is its copy.
    void adopt(const TKProject& project, RecoveredMovie movie);
    // Writes the copies that ended instances had taken but not written
    // (folders setAsideUnwrittenCopies found) into the kept folder, each into
    // the folder it was meant for when that is free, then calls `then` on
    // this thread. A copy that cannot be written keeps its folder for the
    // next start.
    void completeCopies(const std::vector<std::filesystem::path>& folders,
                        std::function<void()> then);
    // The folder of the project's copy (empty when it has none).
    std::filesystem::path copyFolder(const TKProject& project) const;
    // Blocks until every copy handed to the writer is written.
    void waitIdle() { m_writer.waitIdle(); }

    // The interval of the program: $SC_RECOVERY_INTERVAL seconds, else 120.
    static int defaultIntervalSeconds();

private:
    struct Entry {
        uint64_t key = 0;
        std::shared_ptr<RecoveryFolderLock> lock;
        uint64_t copiedChange = 0;
        bool warned = false;
    };
    void written(uint64_t key, bool ok, const std::string& why);

    std::filesystem::path m_keptFolder;
    ProjectList m_projects;
    Warn m_warn;
    QTimer m_timer;
    std::map<const TKProject*, Entry> m_entries;
    uint64_t m_nextKey = 1;
    // Last: it stops before what its work refers to goes.
    TBackgroundWriter m_writer;
};

} // namespace sc
