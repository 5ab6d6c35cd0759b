// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>

namespace sc {

// The private working folder of one running instance of a program. It is
// made under a per-user base folder with mode 0700 and a unique name
// ("<program>-XXXXXX"); beside it lies "<program>-XXXXXX.lock", which names
// the process (pid, start time, boot id) and stays locked (flock) while the
// process lives. The lock is outside the folder so that emptying the folder
// never drops it. A folder whose lock is free belongs to a dead instance.
class InstanceFolder {
public:
    InstanceFolder() = default;
    // Removes the folder and its lock (release()).
    ~InstanceFolder();
    InstanceFolder(const InstanceFolder&) = delete;
    InstanceFolder& operator=(const InstanceFolder&) = delete;

    // Makes a new folder for this process in base. An error when base is
    // not a usable folder or nothing could be created.
    Status create(const std::filesystem::path& base, const std::string& program);
    // Deletes the folder with everything in it, then the lock.
    void release();

    bool isValid() const { return m_lockFd >= 0; }
    const std::filesystem::path& path() const { return m_path; }
    const std::filesystem::path& lockPath() const { return m_lock; }

    // Deletes the folders of dead instances of program in base that belong
    // to this user, and their locks. Symbolic links are never followed and
    // entries of other users are left alone. Answers how many were removed.
    static int clearDeadInstances(const std::filesystem::path& base, const std::string& program);

private:
    std::filesystem::path m_path;
    std::filesystem::path m_lock;
    int m_lockFd = -1;
};

} // namespace sc
