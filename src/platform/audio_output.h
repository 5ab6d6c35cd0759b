// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sc {

// PCM playback stream fed by a pull callback on the output's own thread.
//
// start() opens the device and starts a thread that asks `fill` for one
// buffer after another. `fill` writes up to `size` bytes (whole sample
// frames) and returns how many it wrote; 0 means the end of the data: the
// output then plays what is queued, ends the thread and calls `stopped`.
// stop() ends playback at once, dropping what is queued, and returns only
// after the thread has ended and `stopped` has run, so the caller may free
// what `fill` reads. Both callbacks run on the output thread; `stopped` runs
// exactly once per successful start().
class AudioOutput {
public:
    struct Format {
        int sampleRate = 22050;
        int channels = 1;       // 1 or 2
        int bitsPerSample = 16; // 8 (unsigned) or 16 (signed, little-endian)
        int frameBytes() const { return channels * (bitsPerSample / 8); }
    };
    using FillFunction = std::function<size_t(uint8_t* buffer, size_t size)>;
    using StoppedFunction = std::function<void()>;

    virtual ~AudioOutput() = default;

    // Buffers of bufferBytes (raised to at least 512) and a queue of
    // bufferCount (kept within 2..64) of them. An error when the device
    // refuses the stream or the format is invalid; nothing runs then.
    virtual Status start(const Format& format, size_t bufferBytes, int bufferCount, FillFunction fill,
                       StoppedFunction stopped) = 0;
    virtual void stop() = 0;
    // True from a successful start() until the output has stopped.
    virtual bool isActive() const = 0;
    // The first failure since the last start(): of start() itself, or of the
    // device while playing (on the output thread); ok otherwise.
    virtual Status status() const = 0;
    // "pulse" or "null".
    virtual std::string backendName() const = 0;
};

// The output the program uses: the sound server's (PulseAudio, or PipeWire
// through its PulseAudio service) when one answers, else the null output.
std::unique_ptr<AudioOutput> createAudioOutput();

// Output without a device: it consumes the data and, when paced, takes as
// long as playing it would. Stands in when no sound server runs.
std::unique_ptr<AudioOutput> createNullAudioOutput(bool paced = true);

// Output to the sound server; nullptr when no server answers.
std::unique_ptr<AudioOutput> createPulseAudioOutput();

// True when a sound server accepts connections (checked without starting one).
bool soundServerAvailable();

} // namespace sc
