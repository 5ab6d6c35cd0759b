// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>

namespace sc {

// Called once per block with the percent done; setting `cancel` stops the
// conversion after the current block.
using TConvertProgressEvent = std::function<void(int percent, bool& cancel)>;

// Results of the converters besides 0 (done) and the WAV reader's codes
// -1 .. -8 (see WaveOpenResult); codes above 0 are the encoder's refusal
// of its configuration (kLameErr numbers).
constexpr int kConvertOk = 0;
constexpr int kConvertSourceCannotOpen = -1; // reencodeMp3: no readable MPEG audio
constexpr int kConvertCannotCreate = -8;     // the MP3 file cannot be created or written
constexpr int kConvertCancelled = -9;        // stopped through the progress callback
constexpr int kConvertReadFailed = -10;      // the source could not be read to its end

// Encodes a PCM WAV file (1 or 2 channels, 8 or 16 bits) as a mono MP3 at
// `bitrate` kbit/s labelled `sampleRate` Hz. With `resample` the audio is
// converted from the file's rate to sampleRate; without it the samples are
// handed over unchanged. Stereo is mixed to mono.
//
// The MP3 replaces `mp3File` only when the conversion completes: after a
// failure or a cancel the file keeps what it held before (or stays absent),
// and the source is never touched. The last partial chunk is completed with
// silence rather than dropped.
int convertWaveToMp3(const std::filesystem::path& wavFile, const std::filesystem::path& mp3File,
                     int bitrate, bool resample, int sampleRate,
                     const TConvertProgressEvent& onProgress = {});

// Decodes an MP3, MP2, MP1 or MPG audio file and encodes it as above, in the
// same way. Source and target may be the same file.
int reencodeMp3(const std::filesystem::path& sourceFile, const std::filesystem::path& mp3File,
                int bitrate, bool resample, int sampleRate,
                const TConvertProgressEvent& onProgress = {});

// Encodes mono samples as an MP3 of `bitrate` kbit/s at `sampleRate` Hz,
// completing the last chunk with silence; the file is replaced only when
// the whole encoding succeeds. 0, the encoder's refusal, or -8.
int encodeSamplesToMp3(const int16_t* samples, size_t count, const std::filesystem::path& mp3File,
                       int bitrate, int sampleRate);

} // namespace sc
