// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio_capture.h"
#include "platform/error.h"
#include "recording/circle_buffer.h"
#include "recording/take_clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sc {

// Sources of a sound recording.
inline constexpr int kSoundModeSystem = 0;     // what the computer plays
inline constexpr int kSoundModeMicrophone = 1; // the input device
inline constexpr int kSoundModeBoth = 2;       // both, mixed

// Bytes of each source's ring: 10 s of 16-bit mono at 22050 Hz.
inline constexpr size_t kSoundRingBytes = 441000;

// True when the sound server answers and its default output has a monitor,
// so that system sound can be recorded.
bool isSystemSoundAvailable();

// The sound server's name of the input saved in the settings (the device's
// display name): empty, meaning the default input, when the name is empty,
// fewer than two inputs exist or none has that name.
std::string microphoneSourceName(const std::string& savedDevice);

// Turns a source's 16-bit frames into 16-bit mono at the target rate: the
// channels averaged by truncating division, scaled by a volume and rounded,
// then decimated (or repeated) by an accumulator that carries from call to
// call. There is no filtering.
class TMFAudioConverter {
public:
    // Resets the accumulator.
    void setFormat(int sourceRate, int channels, int targetRate);
    float ratio() const { return m_ratio; }
    // Appends the output samples of `frames` interleaved source frames.
    void convert(const int16_t* samples, size_t frames, float volume, std::vector<int16_t>& out);

private:
    int m_channels = 1;
    float m_ratio = 1.0f;
    float m_accumulator = 0.0f;
};

// The two rings of a recording and the reading of whole blocks from them:
// ring A holds the microphone, ring B the system sound.
class TMFAudioDualBuffer {
public:
    TMFAudioDualBuffer(int mode, int blockSamples);

    TCircleBufferThread& ringA() { return m_ringA; }
    TCircleBufferThread& ringB() { return m_ringB; }
    int blockSamples() const { return m_block; }
    void setPaused(bool paused);
    // One block of `blockSamples` samples, or false: mode 1 from ring A,
    // mode 0 from ring B, mode 2 from both mixed (the sum clamped to
    // +-32700) once both hold a block.
    bool readBlock(int16_t* out);

private:
    int m_mode;
    int m_block;
    TCircleBufferThread m_ringA{kSoundRingBytes};
    TCircleBufferThread m_ringB{kSoundRingBytes};
    std::vector<int16_t> m_a;
    std::vector<int16_t> m_b;
};

// One source of a recording. Its blocks arrive on the capture's thread,
// are converted to 16-bit mono at the recording's rate and go into a ring
// at their place on the take's clock. A source delivers a continuous run of
// sound, so the place of a block is the run's start plus the samples before
// it; the run's start comes from the blocks' time stamps (also of those
// before the take), taking the earliest that the stamps agree on, because
// a stamp is late by however long its block waited for the capture's
// thread. Sound that the server
// dropped (the stamps stay later for half a second) or that did not fit the
// ring becomes silence of the same length, and sound from before the take
// or from a pause is left out, so the file never drifts against the frames.
class TMFAudioRecorderThread {
public:
    // (peak, position in ms) every 1/30 s of produced sound.
    using LevelFunction = std::function<void(int peak, int positionMs)>;

    TMFAudioRecorderThread(std::unique_ptr<AudioCapture> capture, AudioCaptureSource source,
                           TCircleBufferThread& ring, int targetRate,
                           std::shared_ptr<TakeClock> clock, LevelFunction level);
    ~TMFAudioRecorderThread();

    // An error (the source then records nothing) when the capture cannot
    // start; status() keeps it.
    Status start();
    void stop();
    Status status() const { return m_status; }

    // Fills silence up to a take position (samples) that sound should have
    // reached by now.
    void padTo(int64_t position);

    // Handles one captured block (called by the capture; public for tests).
    void handleBlock(const AudioCaptureBlock& block, int sourceRate, int channels);

    // Samples written so far, silence included, and of those the silence
    // that stands for lost sound.
    int64_t emitted() const;
    int64_t silenceSamples() const;

private:
    // When sample 0 of the run was heard (monotonic clock), given a block's
    // estimate of it.
    int64_t anchorFor(int64_t estimateUs, int64_t streamPosition);
    void place(int64_t position, const int16_t* samples, size_t count);
    void pushSamples(const int16_t* samples, size_t count);
    void pushSilence(int64_t count);
    bool flushOwed();

    std::unique_ptr<AudioCapture> m_capture;
    AudioCaptureSource m_source;
    TCircleBufferThread& m_ring;
    int m_rate;
    std::shared_ptr<TakeClock> m_clock;
    LevelFunction m_level;
    Status m_status;

    mutable std::mutex m_mutex; // everything below
    TMFAudioConverter m_converter;
    int m_convertedRate = 0;
    int m_convertedChannels = 0;
    std::vector<int16_t> m_out;
    std::vector<int16_t> m_zeros;
    int64_t m_streamSamples = 0; // converted samples of the run so far
    bool m_anchored = false;
    int64_t m_runStartUs = 0;   // when the run's sample 0 was heard
    int64_t m_laterSince = -1;  // run position where the stamps turned later
    int64_t m_laterLeastUs = 0; // the earliest of those later estimates
    int64_t m_emitted = 0;
    int64_t m_silence = 0;
    int64_t m_owed = 0; // silence that did not fit the ring yet
    int m_peak = 0;
    int m_count = 0;
};

// Drains the rings every 300 ms into the WAV file and keeps its header
// sizes current, so that a file cut off by a crash holds everything up to
// its last pass.
class TMFAudioSaver {
public:
    // Pads the sources up to the take position (samples) given.
    using PadFunction = std::function<void(int64_t position)>;

    TMFAudioSaver(int sampleRate, TMFAudioDualBuffer& buffer, std::shared_ptr<TakeClock> clock,
                  PadFunction pad);
    ~TMFAudioSaver();

    // Creates the file (replacing one of that name) with an empty header.
    Status open(const std::filesystem::path& file);
    void start();
    // Pads to `endPosition`, writes the whole blocks left and the final
    // header, and closes the file.
    Status finish(int64_t endPosition);
    uint64_t dataBytes() const { return m_dataBytes; }
    // The first failure to write, also of the saver's own passes; read it
    // after finish().
    Status status() const { return m_status; }

private:
    void run();
    bool drain();
    bool writeHeader();

    int m_rate;
    TMFAudioDualBuffer& m_buffer;
    std::shared_ptr<TakeClock> m_clock;
    PadFunction m_pad;
    int m_fd = -1;
    std::filesystem::path m_file;
    uint64_t m_dataBytes = 0;
    std::vector<int16_t> m_block;
    Status m_status;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

// Records the system sound, the microphone or both into a WAV file: 16-bit
// mono PCM behind the 46-byte header, at 22050 Hz by default. One capture
// per source delivers time-stamped sound on its own thread; the saver
// thread writes it. Start, pause and stop belong to one thread.
class TMFAudioRecorder {
public:
    using CaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;
    // (level 0..100, position in ms), on a capture thread.
    using LevelFunction = std::function<void(int level, int positionMs)>;

    TMFAudioRecorder();
    // Captures made by the factory instead of the sound server's.
    explicit TMFAudioRecorder(CaptureFactory factory);
    ~TMFAudioRecorder();
    TMFAudioRecorder(const TMFAudioRecorder&) = delete;
    TMFAudioRecorder& operator=(const TMFAudioRecorder&) = delete;

    // Mode 0, 1 or 2; samples per block = rate / 30. No file: no saver.
    void setParams(int mode, int sampleRate, const std::filesystem::path& fileName);
    // The sound server's name of the input to record (empty: the default).
    void setInputName(const std::string& name) { m_inputName = name; }
    void setOnLevel(LevelFunction onLevel) { m_onLevel = std::move(onLevel); }

    int mode() const { return m_mode; }
    int sampleRate() const { return m_rate; }
    int blockSamples() const { return m_block; }

    // Starts the captures and the saver. Sound is placed on `clock`, which
    // the take's other recorders share; without one the recorder starts a
    // clock of its own now. A source that cannot be captured records
    // silence. An error (nothing runs) when the file cannot be created or
    // the folder holds a take that was cut off and is not recovered yet.
    Status start(std::shared_ptr<TakeClock> clock = nullptr);
    // While paused the sources' sound is dropped (and the clock paused).
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Ends the captures, then the saver, which pads the file to the moment
    // of the stop and writes its final header. An error when the file could
    // not be written.
    Status stop();
    bool isStarted() const { return m_started; }

    // Errors of sources that record nothing.
    std::vector<std::string> sourceErrors() const;
    // Silence that stands for lost sound, in samples.
    int64_t silenceSamples() const;

private:
    void handleLevel(int source, int peak, int positionMs);

    CaptureFactory m_factory;
    int m_mode = kSoundModeMicrophone;
    int m_rate = 22050;
    int m_block = 735;
    std::filesystem::path m_file;
    std::string m_inputName;
    LevelFunction m_onLevel;
    bool m_started = false;
    bool m_paused = false;

    std::shared_ptr<TakeClock> m_clock;
    std::unique_ptr<TMFAudioDualBuffer> m_buffer;
    std::unique_ptr<TMFAudioRecorderThread> m_microphone;
    std::unique_ptr<TMFAudioRecorderThread> m_loopback;
    std::unique_ptr<TMFAudioSaver> m_saver;

    std::mutex m_levelMutex;
    int m_peaks[2] = {0, 0};
    int m_positions[2] = {0, 0};
};

} // namespace sc
