// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>

namespace sc {

// The results of importing outside sound into a clip file.
enum class TClipImport { Done, Missing, Refused, Failed, Cancelled };

// Turns a WAV or MP3 file into `target` in the clip format (MP3, mono,
// 22,050 Hz, 64 kbit/s) as a job in the progress window titled "Encode to
// MP3": a file already in that format throughout is copied byte for byte,
// anything else is encoded through "imported.mp3sc" beside the target,
// which replaces the target only once it is complete. Missing: no source;
// Refused: neither ".wav" nor ".mp3". The target is unchanged unless Done.
TClipImport importToClip(const std::filesystem::path& source, const std::filesystem::path& target);

// "mm:ss:zzz" of milliseconds.
QString audioDurationText(int64_t milliseconds);

// A caption an item may take as a file name: not empty, not "." or "..", no
// path separator, none of : * ? " < > | and no control character.
bool isSafeCaption(const QString& caption);

} // namespace sc
