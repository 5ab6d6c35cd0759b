// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/rgb_yuv.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

enum class VideoContainer {
    Avi,  // AVI
    Mp4,  // MP4, its index at the front ("fast start") so players can start early
    Asf,  // ASF, the container of WMV files
    WebM, // WebM (Matroska's subset for VP8 and Vorbis)
};

enum class VideoCodec {
    Mjpeg,    // Motion JPEG, full-range 4:2:0
    RawBgr24, // uncompressed 24-bit rows, bottom-up as in DIBs
    H264,     // libx264, Main profile, studio-range 4:2:0
    Wmv2,     // Windows Media Video 8, studio-range 4:2:0
    Mpeg4,    // MPEG-4 Part 2, studio-range 4:2:0
    Vp8,      // libvpx VP8, studio-range 4:2:0, error-resilient, real-time deadline
};

enum class AudioCodec {
    None,
    PcmS16, // 16-bit little-endian PCM
    Aac,
    Wmav2,  // Windows Media Audio 2
    Mp3,    // libmp3lame
    Vorbis, // libvorbis
};

struct VideoParams {
    VideoCodec codec = VideoCodec::H264;
    int width = 0;
    int height = 0;
    // Frames per second as a fraction (12/1, 30000/1001); the codec's time
    // base is its inverse, a frame's pts counts frames.
    int fpsNum = 30;
    int fpsDen = 1;
    // Bits per second; 0 leaves the codec's own choice (a quality setting for
    // libx264 and MJPEG).
    int64_t bitRate = 0;
    // libx264's constant rate factor (0 best .. 51 worst); -1 leaves its
    // default (23).
    int crf = -1;
    // Time units per second of the video track in MP4 files (0: the
    // muxer's own choice).
    int mp4TimeScale = 0;
};

struct AudioParams {
    AudioCodec codec = AudioCodec::None;
    // Of the samples handed to addAudio; the writer converts to what the
    // encoder takes.
    int sampleRate = 44100;
    int channels = 2;
    int64_t bitRate = 0;
    // The rate the encoder runs at (0: the encoder's rate closest to
    // sampleRate); the writer resamples.
    int encoderSampleRate = 0;
};

// What went wrong, beside the Status that carries the text of the library
// call that failed.
enum class VideoWriterError {
    None,
    BadParameters, // sizes, rates or a codec the container cannot hold
    NoEncoder,     // the encoder is not in this build of the libraries
    OpenFailed,    // the file or an encoder could not be opened
    EncodeFailed,  // an encoder or the muxer refused data
    WriteFailed,   // the file could not be written or finished
    WrongOrder,    // a call out of the order open, add..., finish
};

// Writes one video file through FFmpeg's encoders and muxers, in the fixed
// phases of FFmpeg's own muxing example: open() adds the streams, opens the
// encoders and writes the header; addVideoFrame() and addAudio() encode and
// interleave; finish() flushes the encoders and writes the trailer. Every
// library call is checked: a failure returns its error (errorCode() names
// its kind), and the writer then accepts only abort() or its destruction,
// which both delete the unfinished file. No GUI, no threads; one writer is
// used by one thread at a time.
//
// Feed audio in step with the pictures (the samples up to the end of each
// frame before the next frame) so the muxer interleaves without holding much.
class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Whether this build of the libraries has the encoder.
    static bool hasEncoder(VideoCodec codec);
    static bool hasEncoder(AudioCodec codec);
    // The file extension of a container, with its dot.
    static const char* extension(VideoContainer container);

    Status open(const std::filesystem::path& file, VideoContainer container,
                const VideoParams& video, const AudioParams& audio = {});

    // One picture of 32-bit pixels (blue in the lowest byte, rows `stride`
    // bytes apart) of the opened size; pts in frames, each above the one
    // before. The writer converts it for the codec (BT.601).
    Status addVideoFrame(const uint8_t* bgra, int stride, int64_t pts);
    // One picture already in studio-range (full-range for MJPEG) planar
    // 4:2:0 of the opened size; not for RawBgr24.
    Status addVideoFrameYuv420(const uint8_t* const planes[3], const int strides[3], int64_t pts);
    // Interleaved 16-bit samples of the opened rate and channel count,
    // following those given before.
    Status addAudio(const int16_t* samples, int frames);
    // Flushes, writes the trailer and closes the file.
    Status finish();
    // Closes and deletes the unfinished file.
    void abort();

    bool isOpen() const;
    // The code of the first failure since open(); None while all went well.
    VideoWriterError errorCode() const { return m_error; }
    // Pictures and sound sample frames written (of the finished file after
    // finish()).
    int64_t videoFrames() const;
    int64_t audioFrames() const;

private:
    struct Impl;
    // Keeps the first failure and answers it: later calls fail as it did.
    Status fail(VideoWriterError error, const std::string& text);

    std::unique_ptr<Impl> m_impl;
    VideoWriterError m_error = VideoWriterError::None;
    Status m_status;
    int64_t m_videoFrames = 0;
    int64_t m_audioFrames = 0;
};

} // namespace sc
