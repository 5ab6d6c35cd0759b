// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The user's working folders: an ordered list of folders, the one whose
// movies the start page lists (or none: the recent movies), and per folder
// the movie last opened from it. Kept in "workingfolders.xml":
//   <data>
//   	<selected>INDEX</selected>
//   	<folders>
//   		<folder lastfile="NAME">PATH</folder> ...
//   	</folders>
//   </data>
// UTF-8, one tab per level. Folder paths end with "/".
class TWorkingFolders {
public:
    struct Folder {
        std::string path;
        std::string lastFile; // file name without extension, possibly empty
    };

    explicit TWorkingFolders(std::filesystem::path file = {});

    const std::filesystem::path& filePath() const { return m_file; }

    // Reads the file over the list: false when it is missing or cannot be
    // read whole (the folders read before the fault stay).
    bool load();
    // Writes the list; the old file stays whole when that fails.
    Status save() const;
    // The samples folder, the movies folder and the desktop, the first
    // selected.
    void setDefaults(const std::string& samples, const std::string& movies,
                     const std::string& desktop);

    int count() const { return int(m_folders.size()); }
    const Folder& at(int index) const { return m_folders[size_t(index)]; }
    const std::vector<Folder>& folders() const { return m_folders; }

    // -1: none selected.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // The selected folder, or null.
    const Folder* selected() const;
    void setLastFile(int index, const std::string& name);

    // Appends a folder (a "/" is added when missing) with no last movie.
    void add(const std::string& path);
    // Replaces a folder's path; its last movie is cleared.
    void change(int index, const std::string& path);
    // Removes a folder; the selection stays on its folder, or becomes none
    // when that was the one removed.
    void remove(int index);
    // Swaps two folders; the selection follows its folder.
    void swap(int a, int b);
    void clear();

private:
    std::filesystem::path m_file;
    int m_selected = -1;
    std::vector<Folder> m_folders;
};

// A folder path as the list keeps it: ending with "/".
std::string withTrailingSlash(std::string path);

} // namespace sc
