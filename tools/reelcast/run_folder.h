// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/instance_folder.h"
#include "reelcast/converter_settings.h"

#include <filesystem>
#include <string>

namespace sc::reelcast {

// The private folder of one run of the converter (mode 0700, a random name
// under the per-user temporary folder, a lock naming this process beside
// it) and the names of the files a run keeps in it. Folders of runs whose
// process is gone are cleared when a run starts; those of running copies
// stay.
class RunFolder {
public:
    // Clears dead runs in base and makes this run's folder. An error when
    // no folder could be made.
    Status create(const std::filesystem::path& base);
    // Empties and removes the folder.
    void release() { m_folder.release(); }

    bool isValid() const { return m_folder.isValid(); }
    const std::filesystem::path& path() const { return m_folder.path(); }

    std::filesystem::path storeBase() const { return path() / "_rec"; }
    std::filesystem::path rawSound() const { return path() / "_temp"; }
    std::filesystem::path wavFile() const { return path() / "_audio.wav"; }
    // The encoded video of a movie: the movie's name without ".swf" and the
    // output's extension.
    std::filesystem::path encodedFile(const std::string& movieName, OutputType type) const;
    // Deletes the encoded videos of all three kinds of a movie.
    void deleteEncodedFiles(const std::string& movieName) const;

private:
    InstanceFolder m_folder;
};

// The file extension of an output, with its dot.
const char* outputExtension(OutputType type);

} // namespace sc::reelcast
