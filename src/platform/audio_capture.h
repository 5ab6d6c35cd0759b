// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sc {

// Which sound a capture records.
struct AudioCaptureSource {
    enum class Kind {
        // The default input (microphone), or the named source when `name` is
        // set and exists.
        Input,
        // What the computer plays: the monitor of the default output.
        SystemSound,
    };
    Kind kind = Kind::Input;
    // Sound-server name of an input source (AudioInputs::deviceIds); empty
    // for the default.
    std::string name;
};

// A run of captured sound: 16-bit signed samples, interleaved when the
// source has more than one channel.
struct AudioCaptureBlock {
    const int16_t* samples = nullptr;
    // Sample frames (one sample per channel each).
    size_t frames = 0;
    // When the first frame was heard, in microseconds on the monotonic clock
    // (platform/monotonic_clock.h), as far as the capture can tell: the
    // moment the sound became readable less what was queued before it. A
    // block that waited for the capture's thread gets a later time than it
    // should; the sound of a monitor, which the server hands out as it
    // renders it, comes up to its render-ahead early. The frames follow at
    // the block's rate, and a source's blocks follow each other without
    // gaps (a hole in the stream is delivered as silence), so callers count
    // frames within a run and take its start from the earliest agreeing
    // stamps.
    int64_t timeUs = 0;
};

// Capture of one sound source, delivered as time-stamped blocks to a
// callback on the capture's own thread. The source's own channel count and
// rate are kept (format()), so the caller does its own conversion.
class AudioCapture {
public:
    // Must be quick: it runs on the thread that talks to the sound server.
    using Callback = std::function<void(const AudioCaptureBlock&)>;

    virtual ~AudioCapture() = default;

    // Connects and starts delivering. An error when the source is missing or
    // the server refuses; nothing runs then.
    virtual Status start(const AudioCaptureSource& source, Callback callback) = 0;
    // Ends the capture; once it returns the callback is not called any more.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Valid after a successful start.
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // "pulse" or "null".
    virtual std::string backendName() const = 0;
};

// The sound server's capture (PulseAudio, or PipeWire through its PulseAudio
// service) when one answers, else the null capture.
std::unique_ptr<AudioCapture> createAudioCapture();
// Nullptr when no sound server answers.
std::unique_ptr<AudioCapture> createPulseAudioCapture();
// The capture of a machine without sound: it cannot start, and start()'s
// error says that no sound server answers.
std::unique_ptr<AudioCapture> createNullAudioCapture();

// True when the sound server answers and its default output has a monitor
// that can be recorded.
bool systemSoundCaptureAvailable();

// Microseconds on the monotonic clock of monotonicMs().
int64_t monotonicUs();

} // namespace sc
