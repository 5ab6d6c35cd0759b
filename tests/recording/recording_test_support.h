// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the recording tests: child processes, a synthesised tone and
// reading recorded sound back.
#pragma once

#include "platform/audio_capture.h"
#include "platform/mp3_decoder.h"
#include "recording/wave_file.h"
#include "test_support.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sc::test {

// A program in a process of its own with pipes on its standard input and
// output; killed when the object dies.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        closeInput();
        if (m_output)
            std::fclose(m_output);
        kill(SIGKILL);
        wait();
    }

    // `environment` entries ("NAME=value") replace those of this process.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::string>& environment = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& own : environment)
                replaced = replaced ||
                           entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
            if (!replaced)
                env.push_back(entry);
        }
        std::vector<char*> envp, args;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argCopy = argv;
        for (std::string& a : argCopy)
            args.push_back(a.data());
        args.push_back(nullptr);
        const bool spawned =
            posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = ::fdopen(out[0], "r");
        if (!spawned)
            m_pid = -1;
        return spawned && m_output;
    }

    // The next line of the child's output without its line end; empty at
    // the end.
    std::string readLine() {
        char line[512];
        if (!m_output || !std::fgets(line, sizeof line, m_output))
            return {};
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }

    void closeInput() {
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
    }
    void kill(int signal) {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }
    // The exit status as waitpid gives it; -1 when there was no child.
    int wait() {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    FILE* m_output = nullptr;
};

// A 16-bit stereo 44.1 kHz WAV file of a 1 kHz tone.
inline void writeToneWave(const std::filesystem::path& file, double seconds, int amplitude) {
    const uint32_t frames = uint32_t(seconds * 44100);
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + frames * 4, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(frames * 4, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * i / 44100)));
        put(uint16_t(v), 2);
        put(uint16_t(v), 2);
    }
    writeFile(file, b);
}

// The samples of a 16-bit mono WAV file (empty when it cannot be read).
inline std::vector<int16_t> readMonoWave(const std::filesystem::path& file, int* rate = nullptr) {
    WaveFileReader reader;
    if (reader.open(file) != kWaveOk || reader.format().channels != 1 ||
        reader.format().bitsPerSample != 16)
        return {};
    if (rate)
        *rate = int(reader.format().samplesPerSec);
    std::vector<int16_t> samples(reader.dataSize() / 2);
    reader.read(samples.data(), samples.size() * 2);
    return samples;
}

// Samples of silence before the sound of a decoded clip (the encoder's
// look-ahead and the decoder's filter bank), which playback skips.
constexpr int64_t kMp3LeadIn = 1105;

// The decoded samples of an MP3 clip; empty when it does not open.
inline std::vector<int16_t> decodeClip(const std::filesystem::path& file) {
    std::vector<int16_t> samples;
    Mp3Decoder decoder;
    if (!decoder.openFile(file))
        return samples;
    std::vector<int16_t> frame(2 * Mp3Decoder::kMaxFrameSamples);
    bool end = false;
    while (!end) {
        const int n = decoder.readFrame(frame.data(), end);
        samples.insert(samples.end(), frame.begin(), frame.begin() + n);
    }
    return samples;
}

// Index of the first sample louder than the threshold; -1 when none.
inline int64_t firstLoudSample(const std::vector<int16_t>& samples, int threshold) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > threshold)
            return int64_t(i);
    return -1;
}

// Realtime clock minus monotonic clock, in microseconds, read so closely
// together that no other thread can come between them.
inline int64_t realtimeMinusMonotonicUs() {
    auto read = [](clockid_t id) {
        timespec t{};
        clock_gettime(id, &t);
        return int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
    };
    int64_t best = 0, bestSpan = INT64_MAX;
    for (int i = 0; i < 50 && bestSpan > 5; ++i) {
        const int64_t a = read(CLOCK_REALTIME);
        const int64_t m = read(CLOCK_MONOTONIC);
        const int64_t b = read(CLOCK_REALTIME);
        if (b - a < bestSpan) {
            bestSpan = b - a;
            best = (a + b) / 2 - m;
        }
    }
    return best;
}

// Plays a 1 kHz tone into the default output and tells when the sound
// server played its first sample, on the monotonic clock (microseconds).
// The whole tone is in the server before it starts, so a busy test process
// cannot make it stutter, and the moment is the server's own: its timing
// report gives, for one instant, how much of the tone it has mixed and how
// long the mixed sound takes to play. Neither the time this process takes
// to ask nor a player program's start counts. open() connects beforehand,
// so that play() starts the tone at once.
class TonePlayer {
public:
    TonePlayer() = default;
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;
    ~TonePlayer() {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

    bool open(double seconds, int amplitude) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tests");
        const bool connecting =
            pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
        pa_threaded_mainloop_unlock(m_loop);
        if (!connecting ||
            !waitFor([&] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }))
            return false;
        m_tone.resize(size_t(seconds * kRate));
        for (size_t i = 0; i < m_tone.size(); ++i)
            m_tone[i] =
                int16_t(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / kRate)));
        const uint32_t bytes = uint32_t(m_tone.size() * 2);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = bytes + kRate * 2 / 10; // the whole tone and more
        attr.prebuf = bytes;                   // it starts once it is all there
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        pa_threaded_mainloop_lock(m_loop);
        m_stream = pa_stream_new(m_context, "Tone", &kFormat, nullptr);
        const bool connected =
            m_stream && pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_NOFLAGS,
                                                   nullptr, nullptr) >= 0;
        pa_threaded_mainloop_unlock(m_loop);
        return connected &&
               waitFor([&] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; });
    }

    // Plays the tone; -1 on failure. `writtenUs`, when given, is when the
    // whole tone had been handed to the server.
    int64_t play(int64_t* writtenUs = nullptr) {
        if (!m_stream)
            return -1;
        const size_t bytes = m_tone.size() * 2;
        size_t written = 0;
        if (!waitFor([&] {
                const size_t room = pa_stream_writable_size(m_stream);
                if (room != size_t(-1) && room > 0 && written < bytes) {
                    const size_t n = std::min(room, bytes - written);
                    if (pa_stream_write(m_stream,
                                        reinterpret_cast<const uint8_t*>(m_tone.data()) + written,
                                        n, nullptr, 0, PA_SEEK_RELATIVE) == 0)
                        written += n;
                }
                return written == bytes;
            }))
            return -1;
        if (writtenUs)
            *writtenUs = monotonicUs();
        // A timing report from after the tone began.
        int64_t onset = -1;
        for (int tries = 0; tries < 200 && onset < 0; ++tries) {
            pa_threaded_mainloop_lock(m_loop);
            pa_operation* op = pa_stream_update_timing_info(m_stream, nullptr, nullptr);
            pa_threaded_mainloop_unlock(m_loop);
            if (!finish(op))
                return -1;
            pa_threaded_mainloop_lock(m_loop);
            const pa_timing_info* info = pa_stream_get_timing_info(m_stream);
            if (info && info->playing && info->read_index > 0 && info->synchronized_clocks) {
                const int64_t when = int64_t(info->timestamp.tv_sec) * 1'000'000 +
                                     info->timestamp.tv_usec - realtimeMinusMonotonicUs();
                onset = when + int64_t(info->sink_usec) -
                        int64_t(pa_bytes_to_usec(uint64_t(info->read_index), &kFormat));
            }
            pa_threaded_mainloop_unlock(m_loop);
            if (onset < 0)
                usleep(5000);
        }
        pa_threaded_mainloop_lock(m_loop);
        pa_operation* drain = pa_stream_drain(m_stream, nullptr, nullptr);
        pa_threaded_mainloop_unlock(m_loop);
        finish(drain);
        return onset;
    }

private:
    static constexpr int kRate = 44100;
    static constexpr pa_sample_spec kFormat{PA_SAMPLE_S16LE, kRate, 1};

    // Polls with the loop unlocked, at most 5 s.
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 2500; ++i) {
            pa_threaded_mainloop_lock(m_loop);
            const bool ok = done();
            pa_threaded_mainloop_unlock(m_loop);
            if (ok)
                return true;
            usleep(2000);
        }
        return false;
    }
    bool finish(pa_operation* op) {
        if (!op)
            return false;
        const bool ok =
            waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
        return ok;
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::vector<int16_t> m_tone;
};

// A tone of `seconds` played now (see TonePlayer); -1 on failure.
inline int64_t playTone(double seconds, int amplitude) {
    TonePlayer player;
    return player.open(seconds, amplitude) ? player.play() : -1;
}

inline bool haveSoundServer() {
    const char* flag = std::getenv("SC_TEST_SOUND_SERVER");
    return flag && std::string(flag) == "1";
}

} // namespace sc::test
