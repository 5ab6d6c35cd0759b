// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "platform/error.h"
#include "platform/video_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class TKExportProgress;
class TKProject;
class TKVideoFrameSource;

// What a video export writes: the file in the working folder, its codecs
// and its size.
struct TKVideoOutput {
    std::filesystem::path file;
    VideoContainer container = VideoContainer::Mp4;
    VideoParams video;
    AudioParams audio;
    TColor backgroundColor; // colour of the border
    bool noAudio = false;
    bool mp4 = false; // an MP4 of formats 8 and 9, finished for fast start
};

// The output of the project's export format: 7 (the video settings'
// sub-format 0 AVI, 1 WMV, 2 MPEG-4, 3 WebM), 8 and 9 (MP4).
TKVideoOutput videoOutputOf(const TKProject& project, uint8_t exportFormat);

// The extension of a video sub-format (".avi", ".wmv", ".mp4", ".webm").
const char* videoSubFormatExtension(uint8_t subFormat);

// The x264 constant rate factor of an MP4 quality (1 low .. 100 high):
// CRF = round(40 - (quality - 1) * 24 / 99), so 1 gives 40, the default 80
// gives 21 and 100 gives 16 (visually lossless); values outside 1..100 are
// taken as their nearest end.
int mp4QualityCrf(int quality);

// Renders every frame of the project's included scenes with their
// transitions and holds, and its soundtrack, into the output file. Runs on
// the thread that owns the scene model and the canvas, inside the progress
// window: the bar moves, Cancel stops it (the file is then finished with
// what it has, and the answer is a Cancelled error). A failure deletes the
// partial file and answers the reason. Every scene's playhead comes back
// afterwards. The source renders the scenes (null: the project's canvas).
Status exportVideoFile(TKProject& project, const TKVideoOutput& output, TKExportProgress& progress,
                       TKVideoFrameSource* source = nullptr);

// The frames a video export of the project delivers (its scenes,
// transitions and holds); counted without writing a soundtrack when
// noAudio.
uint32_t totalExportFrames(TKProject& project, bool noAudio);

} // namespace sc
