// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QSize>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The name the instance working folders carry ("<name>-XXXXXX").
inline constexpr char kWorkingFolderProgram[] = "show-crafter";

// Takes that a recording process left unfinished when it died, kept out of
// the way of the start-up's clearing of dead instances' working folders.
//
// setAsideInterruptedTakes runs before that clearing: every folder of a dead
// instance (its lock free or gone) that holds an interrupted take, the
// instance folder itself or one of its project folders, is renamed inside
// the base to "<program>.take-<n>", a name the clearing never touches.
// keepSetAsideTakes then moves them into the kept folder (copying when the
// rename crosses file systems; the source goes only after a complete copy)
// and completes the take's files. A take stays where it is whenever a step
// fails: nothing recorded is deleted before it is kept.
std::vector<std::filesystem::path> setAsideInterruptedTakes(const std::filesystem::path& base,
                                                            const std::string& program);
// Answers every take in the kept folder, the new ones included.
std::vector<std::filesystem::path>
keepSetAsideTakes(const std::vector<std::filesystem::path>& takes,
                  const std::filesystem::path& keptFolder);

// Recovery copies that dead instances had taken but not yet written (their
// frozen folders ".copy-XXXXXX" with a complete list of files) are renamed
// inside the base to "<program>.copy-<n>" before the start-up clears the
// dead instances' folders; answers those, and any left by earlier starts.
std::vector<std::filesystem::path> setAsideUnwrittenCopies(const std::filesystem::path& base,
                                                           const std::string& program);

// Whether a file of a working folder belongs to a take rather than to the
// project: what the recorder leaves ("rec..." frames, cursor, marks, sounds,
// session and logs), the take-shot pictures ("*.cap"), and what an import
// kept of them ("rec-recovered.wav"...).
bool isTakeFile(const std::string& name);

// Moves the take files of a working folder (a failed or cancelled import,
// sounds an import could not encode) into a new folder "take-<n>" of the
// kept folder, with the capture size when it is known. When that folder
// cannot take them they go into a new "<program>.take-<n>" of the
// temporary base instead, which the next start keeps like a take cut off.
// Answers where they went, or empty when there were none; an error saying
// why when they stay in place because neither worked. The files go from the
// working folder only once all of them are in their new place.
Result<std::filesystem::path> keepTakeFiles(const std::filesystem::path& workFolder,
                                            const std::filesystem::path& keptFolder,
                                            const std::filesystem::path& base,
                                            const std::string& program, QSize captureSize);

// The capture area of a kept take (empty when unknown).
QSize keptTakeSize(const std::filesystem::path& take);
// Copies the take's files into a project's working folder, where the
// project's import of a recording finds them. An error when a file could
// not be copied.
Status copyTakeInto(const std::filesystem::path& take, const std::filesystem::path& workFolder);
// Deletes a kept take (imported and saved, or refused by the user).
bool discardKeptTake(const std::filesystem::path& take);

// The kept folder: "Recovered" in the program's data folder.
std::filesystem::path keptTakesFolder();

} // namespace sc
