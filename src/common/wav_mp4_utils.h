// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sc {

// ---- MP4 ----

enum class Mp4FastStartResult {
    Rewritten, // the file was replaced by its fast-start form
    Unchanged, // the index already came first and nothing needed patching
    NoFile,    // the file does not exist; nothing was done
};

// Largest index atom (moov) read into memory.
constexpr uint64_t kMaxMoovBytes = uint64_t(256) << 20;

// Rewrites folder / fileName so that its index atom (moov) comes before the
// media data: the first "ftyp" atom, then "moov", then every other top-level
// atom in file order. Chunk offsets (stco and co64) are moved with the data
// they point into, so they change only when the data moves. With a frame
// count above 0, each track's media duration (mdhd) is raised to the movie's
// length: frameCount x 1000 at time scale 30000, frameCount x 1470 at 44100;
// durations are never lowered.
//
// A file whose atoms do not add up (sizes below the header, children that
// pass their parent, a chunk offset outside the data, 32-bit offsets that
// would overflow) is refused. The file is replaced atomically: on any
// failure it keeps its old content.
Result<Mp4FastStartResult> makeMP4FastStart(const std::filesystem::path& folder,
                                            const std::string& fileName, int frameCount);

// ---- WAV ----

// Size of the header mixWavFiles writes.
constexpr int kMixedWavHeaderSize = 46;

// Mixes two 16-bit mono PCM WAV files at 22,050 Hz into `output`: each pair
// of samples is summed and clamped to -32,700 .. 32,700; the shorter input
// continues as silence, so the mix is as long as the longer one. The output
// has a 46-byte header (an 18-byte format chunk) and is written atomically.
// The inputs are deleted once the mix is complete; after a failure (an input
// missing, unreadable or of another format, the output not writable) the
// inputs stay and `output` keeps its old content.
Status mixWavFiles(const std::filesystem::path& first, const std::filesystem::path& second,
                   const std::filesystem::path& output);

// ---- MP3 ----

// Play time of an MP3 file in milliseconds (its decoded samples counted
// exactly, rounded to the nearest millisecond). An error when the file
// holds no MPEG audio or cannot be read.
Result<int64_t> getMP3Duration(const std::filesystem::path& file);

} // namespace sc
