// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// Folder paths end with "/" and file names are appended to them. Paths are
// UTF-8.

// The text trimmed and without any of / \ : * ? " < > |.
std::string cleanFileName(std::string_view text);

// A project name not used yet by a ".psc" file of folder nor by an open
// project: baseName itself when neither uses it, else baseName followed by
// one more than the highest number found after it ("Untitled" with
// "Untitled.psc" present gives "Untitled2").
std::string makeUniqueProjectName(const std::string& folder, const std::string& baseName,
                                  const std::vector<std::string>& openProjectNames);

// Name of the sub-folder an export of the given format goes into; empty for
// an unknown format.
std::string exportFormatFolder(int format);

// Output folder of an export: base + project name + "/" + format folder + "/".
// The name is the project file's name without folder and extension when
// there is one, else the trimmed project name, cleaned of forbidden
// characters and of leading dots (so it stays inside base). base itself when
// no usable name is left.
std::string buildExportFolder(const std::string& base, const std::string& projectFileName,
                              const std::string& projectName, int format);

// The last folder name of a path, with or without a trailing separator
// ("/a/b/" and "/a/b" both give "b"). Accepts "/" and "\" as separators.
std::string extractLastFolderName(std::string_view path);

// address unchanged when it starts with "http://" or "https://" (any case),
// else "http://" + address.
std::string ensureHttpPrefix(std::string_view address);

// A folder of another system stored in a file: a path that starts with a
// drive letter (C:\Users, d:/movies, C:) or a UNC path (\\server\share).
// Such a folder cannot exist here.
bool isWindowsPath(std::string_view path);

// Creates every missing folder of path below root. False when either is
// empty, path does not start with root or climbs out of it through "..";
// otherwise whether path exists afterwards.
bool forceFolderPath(const std::string& root, const std::string& path);

// Creates each level of relative (levels ending with "/") below base that is
// missing, from the top down. True when the last level exists afterwards.
bool createFolderChain(const std::string& base, const std::string& relative);

// Deletes everything in folder, depth first, then the folder itself unless it
// is keepFolder (the working folder, whose content alone goes). Symbolic
// links are removed, never followed. What cannot be deleted is skipped; the
// answer is whether everything went.
bool deleteFolderTree(const std::string& folder, const std::string& keepFolder = {});

// Creates tempFolder when missing, then its first sub-folder n ("1", "2", ...)
// that does not exist yet, created atomically so two processes never get the
// same one. Answers its path ending with "/", empty on failure.
std::string createTempSubfolder(const std::string& tempFolder);

enum class FolderListMode { Files = 0, Folders = 1 };

// Sorted lower-case names of the entries of folder: with Files, the files
// whose extension equals extension (any case; the extension removed, names
// holding "focus" left out); with Folders, the sub-folders. With capitalise
// the first character is upper case.
std::vector<std::string> listFolderNames(const std::string& folder, FolderListMode mode,
                                         bool capitalise, const std::string& extension = {});

// Size of a file, 0 when it does not exist.
int64_t getFileSize64(const std::string& fileName);

// "512 bytes", "1.5 Kb", "2 Mb", "1.25 Gb" (locale's decimal separator).
std::string formatFileSize(int64_t size);

// The whole file; empty optional when it cannot be read.
std::optional<std::string> readFileToString(const std::string& fileName);

// Replaces the file's content by bytes (atomically). False on failure, the
// old content then stays.
bool writeStringToFile(std::string_view bytes, const std::string& fileName);

} // namespace sc
