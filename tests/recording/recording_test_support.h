// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the recording tests: child processes, a synthesised tone and
// reading recorded sound back.
#pragma once

#include "platform/audio_capture.h"
#include "recording/wave_file.h"
#include "test_support.h"

#include <pulse/simple.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Index of the first sample louder than the threshold; -1 when none.
inline int64_t firstLoudSample(const std::vector<int16_t>& samples, int threshold) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > threshold)
            return int64_t(i);
    return -1;
}

// Plays a 1 kHz tone of `seconds` into the default output and answers
// when its first sample was played, on the monotonic clock (microseconds),
// as the sound server reports it; -1 on failure. The time a player program
// takes to start playing varies too much to time sound by its launch.
inline int64_t playTone(double seconds, int amplitude) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = 44100;
    sampleFormat.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = 44100 * 2 / 50; // 20 ms queued ahead
    attr.prebuf = attr.minreq = attr.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* player = pa_simple_new(nullptr, "Tests", PA_STREAM_PLAYBACK, nullptr, "Tone", &sampleFormat,
                                      nullptr, &attr, &error);
    if (!player)
        return -1;
    std::vector<int16_t> tone(size_t(seconds * 44100));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / 44100)));
    int64_t onset = -1;
    // The write returns once all but the queued 20 ms are accepted; the
    // latency then says when the last sample plays.
    if (pa_simple_write(player, tone.data(), tone.size() * 2, &error) == 0) {
        const pa_usec_t latency = pa_simple_get_latency(player, &error);
        const int64_t now = monotonicUs();
        if (latency != pa_usec_t(-1))
            onset = now + int64_t(latency) - int64_t(seconds * 1e6);
        pa_simple_drain(player, &error);
    }
    pa_simple_free(player);
    return onset;
}

inline bool haveSoundServer() {
    const char* flag = std::getenv("SC_TEST_SOUND_SERVER");
    return flag && std::string(flag) == "1";
}

} // namespace sc::test
