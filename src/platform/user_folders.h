// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc {

// The user's folders as the XDG base-directory and user-dirs conventions
// define them. Each answers an absolute path, or an empty one when the
// environment gives nothing usable.

// $HOME, else the home folder of the password database.
std::filesystem::path homeFolder();

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path xdgConfigHome();

// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::filesystem::path xdgDataHome();

// A folder of user-dirs.dirs by its key ("DOCUMENTS", "DESKTOP"): the
// environment variable XDG_<key>_DIR when set, else the line of
// $XDG_CONFIG_HOME/user-dirs.dirs. Empty when neither names an absolute path.
std::filesystem::path xdgUserDir(const std::string& key);

// XDG_DOCUMENTS_DIR, else the home folder.
std::filesystem::path documentsFolder();

// XDG_DESKTOP_DIR, else ~/Desktop.
std::filesystem::path desktopFolder();

// Where per-instance working folders go: $TMPDIR when it is an absolute path
// to an existing folder, else /tmp. Not $XDG_RUNTIME_DIR: it is a small
// in-memory folder, and recordings in the working folder grow to gigabytes.
std::filesystem::path temporaryBase();

// Folder of the running executable (from /proc/self/exe).
std::filesystem::path executableFolder();

// Creates the folder and every missing level above it with mode 0700.
// True when the folder exists afterwards.
bool makePrivateFolders(const std::filesystem::path& folder);

// The path as text with exactly one trailing "/" (empty stays empty).
std::string withTrailingSlash(const std::filesystem::path& folder);

} // namespace sc
