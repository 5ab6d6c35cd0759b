// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/video_writer.h"
#include "reelcast/converter_settings.h"
#include "reelcast/frame_finish.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sc::reelcast {

// A compressor the AVI output offers, under the name the settings record
// keeps.
struct VideoCompressor {
    const char* name;
    VideoCodec codec;
};
struct AudioCompressor {
    const char* name;
    AudioCodec codec;
};
// Those whose encoder this build of the libraries has, in list order.
std::vector<VideoCompressor> videoCompressors();
std::vector<AudioCompressor> audioCompressors();

// One encoding of a recording.
struct EncodeJob {
    std::filesystem::path storeBase; // the frame store (without ".sc60")
    std::filesystem::path wavFile;   // empty: no sound
    std::filesystem::path output;
    OutputType type = OutputType::Avi;
    // AVI: with the named compressors; without them (or with a name not
    // offered) uncompressed pictures and PCM go to the file.
    bool useCompressor = true;
    std::string videoCompressor = kDefaultVideoCompressor;
    std::string audioCompressor = kDefaultAudioCompressor;
    int fps = 30;
    // Crop and watermark; the size multiples are the output's.
    FrameFinish finish;
};

struct EncodeResult {
    bool ok = false;
    bool cancelled = false;
    std::string error;
    int64_t pictures = 0;
};

// The video and sound codecs and the size multiples of an output.
struct OutputPlan {
    VideoContainer container = VideoContainer::Avi;
    VideoCodec video = VideoCodec::Mjpeg;
    AudioCodec audio = AudioCodec::PcmS16;
    int widthMultiple = 1;
    int heightMultiple = 1;
};
OutputPlan planOutput(const EncodeJob& job);
// The bit rate of a WMV output: round(w x h x 3 x fps / 10).
int64_t wmvBitRate(int width, int height, int fps);

// Encodes the store's pictures, one per movie frame of the recording, and
// the sound beside them into job.output. Progress (0..1) is reported after
// each picture; `cancel` is polled between pictures. A cancelled or failed
// run leaves no output file. Runs on the calling thread.
EncodeResult encodeRecording(const EncodeJob& job, const std::function<void(double)>& progress,
                             const std::atomic<bool>& cancel);

} // namespace sc::reelcast
