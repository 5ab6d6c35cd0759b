// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <string>

namespace sc {

class TKFMFile;

// The progress window the import runs in. Every member has a default that
// does nothing, so a caller fills in only what it shows.
class VideoImportProgress {
public:
    virtual ~VideoImportProgress() = default;
    // The bar, 0 .. 100 (fractions allowed).
    virtual void setPosition(double percent) { (void)percent; }
    // A step of the import has ended: a point where it may be cancelled.
    virtual void processMessages() {}
    virtual bool cancelled() const { return false; }
    // A red error line.
    virtual void showError(const std::string& text) { (void)text; }
};

// Error codes of the two halves of an import (0 = none). The picture's
// failures show "Video - error code %d", the sound's "Audio - error code %d";
// the halves answer that text as their error.
namespace video_error {
inline constexpr uint8_t kNone = 0;
// Picture
inline constexpr uint8_t kVideoNoContext = 1;     // the demuxer cannot be created
inline constexpr uint8_t kVideoCannotOpen = 2;    // the file cannot be opened as a video
inline constexpr uint8_t kVideoNoStreamInfo = 3;  // its streams cannot be read
inline constexpr uint8_t kVideoNoStreams = 4;     // the file has no stream
inline constexpr uint8_t kVideoNoDecoder = 5;     // the video codec cannot be decoded
inline constexpr uint8_t kVideoNoVideo = 6;       // no video stream
inline constexpr uint8_t kVideoNoLength = 7;      // the stream's length is unknown
inline constexpr uint8_t kVideoDecoderFailed = 8; // the decoder cannot be started
inline constexpr uint8_t kVideoBadSize = 9;       // frame size missing or above the cap
inline constexpr uint8_t kVideoReadFailed = 10;   // a frame cannot be read or stored
// Sound
inline constexpr uint8_t kAudioNoContext = 1;
inline constexpr uint8_t kAudioNoStream = 2;   // the file has no sound
inline constexpr uint8_t kAudioCannotOpen = 3; // the file cannot be opened
inline constexpr uint8_t kAudioNoStreamInfo = 4;
inline constexpr uint8_t kAudioNoDecoder = 5;
inline constexpr uint8_t kAudioDecoderFailed = 6;
inline constexpr uint8_t kAudioNoBuffers = 7;
inline constexpr uint8_t kAudioBadFormat = 8;   // channels or rate that cannot be converted
inline constexpr uint8_t kAudioNoEncoder = 9;   // the MP3 encoder or the file cannot be set up
inline constexpr uint8_t kAudioReadFailed = 10; // reading or writing failed part-way
} // namespace video_error

// Outside videos are untrusted: only local files are read (no network or
// pipe protocols), only container formats of real videos are accepted (no
// playlists or concatenation lists that open further files), and a frame is
// at most kMaxBitmapSide on each side.

// Size, frame rate and the presence of sound of a video. The outputs start as
// 0, 0, false and 1; whatever cannot be read leaves them so. True when a
// video stream was found.
bool probeVideo(const std::string& fileName, int& width, int& height, bool& hasAudio,
                int& frameRate);

// Imports the picture of a video into frames, at its own rate or at rate
// frames per second, whichever is slower (rate 0: its own rate), and with
// withAudio its sound into the MP3 file audioFile (mono, 22050 Hz,
// 64 kbit/s). The picture takes the bar from progressStart to three
// quarters of the way to progressEnd when there is sound, the sound the
// rest. A cancel in progress stops both; the caller treats it as a failure.
void importVideoFile(const std::string& fileName, TKFMFile& frames, int rate, bool withAudio,
                     const std::string& audioFile, int progressStart, int progressEnd,
                     bool& videoFailed, bool& audioFailed, VideoImportProgress* progress = nullptr);

// The picture half: frame i of the import starts at round(i x 30 x step) + 1
// (step in seconds) and the last one lasts one step. Frames already stored
// stay when a later frame fails. An error on failure (the error shown) or
// cancel (Cancelled).
Status importVideoFrames(const std::string& fileName, int rate, TKFMFile& frames, int progressStart,
                         int progressEnd, VideoImportProgress* progress = nullptr);

// The sound half. The MP3 replaces audioFile only when the whole sound was
// encoded. An error on failure (the error shown) or cancel (Cancelled).
Status importVideoAudio(const std::string& fileName, const std::string& audioFile,
                        int progressStart, int progressEnd,
                        VideoImportProgress* progress = nullptr);

} // namespace sc
