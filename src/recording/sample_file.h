// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <vector>

namespace sc {

// The sound the audio editor works on: signed 16-bit mono samples in a
// growable array with a separate count of the valid ones (the array may be
// longer and never shrinks). Ranges are [start, end). Every routine answers
// 0 on success or a negative code; none throws.

// Called with how far a routine has come, on the caller's thread.
using TSampleProgressEvent = std::function<void(int64_t position, int64_t total)>;

// The raw sample file: "AERF", the rate (uint16), the samples, all
// little-endian. The editor's work files are the samples alone.
inline constexpr char kRawSampleMarker[4] = {'A', 'E', 'R', 'F'};

// Codes besides the WAV reader's -1 .. -8 (see WaveOpenResult).
constexpr int kSamplesNotRaw = -2;      // a raw file without its marker
constexpr int kSamplesNoMemory = -30;   // an insert's tail could not be kept
constexpr int kSamplesWriteFailed = -9; // a writer could not finish its file

// What the three loaders share. Samples go from `position` on (below 0 is
// 0): with `insert` the samples from there on move behind the loaded ones,
// else the loaded ones overwrite them and what lies beyond stays. With
// `resample`, a file whose rate is not `targetRate` is converted to it.
struct TSampleLoad {
    int targetRate = 22050;
    bool resample = true;
    bool insert = false;
    int32_t position = 0;
    TSampleProgressEvent progress;
};

// A PCM WAV (1 or 2 channels, 8 or 16 bits); sampleRate gets the file's rate.
int loadWaveSamples(const std::filesystem::path& file, std::vector<int16_t>& samples,
                    int32_t& count, uint16_t& sampleRate, const TSampleLoad& load);
// MPEG audio (".mp3", ".mp2", ".mp1", ".mpg"); sampleRate gets the rate of
// the samples delivered: the target rate when resampled, else the file's.
int loadMp3Samples(const std::filesystem::path& file, std::vector<int16_t>& samples,
                   int32_t& count, uint16_t& sampleRate, const TSampleLoad& load);
// A raw sample file; sampleRate gets the rate of its header.
int loadRawSamples(const std::filesystem::path& file, std::vector<int16_t>& samples,
                   int32_t& count, uint16_t& sampleRate, const TSampleLoad& load);

// The writers keep every sample and put the file in place only once it is
// complete. A name without "." gets the writer's extension. With
// `resample` the WAV and raw writers convert to 22050 Hz and say so.
int saveWaveSamples(const std::vector<int16_t>& samples, int32_t count,
                    std::filesystem::path file, int sampleRate, bool resample,
                    const TSampleProgressEvent& progress = {});
int saveRawSamples(const std::vector<int16_t>& samples, int32_t count,
                   std::filesystem::path file, int sampleRate, bool resample,
                   const TSampleProgressEvent& progress = {});
// Mono MP3 at `bitrate` kbit/s; the encoder's refusal of its settings is
// answered as it is (above 0).
int saveMp3Samples(const std::vector<int16_t>& samples, int32_t count,
                   std::filesystem::path file, int sampleRate, int bitrate,
                   const TSampleProgressEvent& progress = {});

void deleteSamples(std::vector<int16_t>& samples, int32_t& count, int32_t start, int32_t end);
// milliseconds x sampleRate / 1000 zeros at position (appended when beyond
// the end).
int insertSilentSamples(std::vector<int16_t>& samples, int32_t& count, int32_t position,
                        int milliseconds, int sampleRate);
void zeroSamples(std::vector<int16_t>& samples, int32_t start, int32_t end);
// Every 16-bit sample of a headerless stream, read from its beginning.
int insertSamplesFromStream(std::vector<int16_t>& samples, int32_t& count, std::istream& stream,
                            int32_t position, const TSampleProgressEvent& progress = {});
// Scales the range so that its peak becomes 32700.
void normalizeSamples(std::vector<int16_t>& samples, int32_t start, int32_t end,
                      const TSampleProgressEvent& progress = {});
// Scales the range by percent / 100, no further than a peak of 32700.
void changeSamplesVolume(std::vector<int16_t>& samples, int32_t start, int32_t end, int percent,
                         const TSampleProgressEvent& progress = {});
// A gain running linearly from fromPercent to toPercent over the range.
void fadeSamples(std::vector<int16_t>& samples, int32_t start, int32_t end, int fromPercent,
                 int toPercent, const TSampleProgressEvent& progress = {});

} // namespace sc
