// SPDX-License-Identifier: GPL-3.0-or-later
// Test audio made on the spot, measurements on decoded audio, and a runner
// for the outside tools that check the files we write.
#pragma once

#include <QProcess>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace sc::test {

// A sine tone of `count` samples.
inline std::vector<int16_t> tone(double hz, int rate, size_t count, double amplitude = 0.5) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::lround(
            amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
    return out;
}

// Speech-like sound: a voiced buzz whose pitch and loudness wander, in
// syllables separated by short pauses.
inline std::vector<int16_t> speechLike(int rate, size_t count) {
    std::vector<int16_t> out(count);
    double phase = 0;
    uint32_t noise = 12345;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double syllable = std::fmod(t, 0.25) / 0.25;
        const double envelope = syllable < 0.8 ? std::sin(std::numbers::pi * syllable / 0.8) : 0.0;
        const double pitch = 120 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * pitch / rate;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (double(noise >> 8) / double(1 << 24) - 0.5) * 0.05;
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(h * phase) / h;
        out[i] = static_cast<int16_t>(std::lround(9000 * envelope * v + 32767 * hiss));
    }
    return out;
}

// Frequency of a tone from its rising zero crossings in [from, to).
inline double measureFrequency(const std::vector<int16_t>& s, int rate, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    to = std::min(to, s.size());
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * double(rate) / (last - first);
}

// Largest absolute sample in [from, to).
inline int peakOf(const std::vector<int16_t>& s, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

inline void appendLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void appendChunk(std::vector<uint8_t>& out, const char* id,
                        const std::vector<uint8_t>& body) {
    out.insert(out.end(), id, id + 4);
    appendLE(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

// A "fmt " chunk body of PCM with the given layout (16 bytes, or 18 with an
// extra-size word).
inline std::vector<uint8_t> fmtBody(int channels, int rate, int bits, int tag = 1,
                                    bool extra = true) {
    std::vector<uint8_t> b;
    appendLE(b, tag, 2);
    appendLE(b, channels, 2);
    appendLE(b, rate, 4);
    appendLE(b, rate * channels * bits / 8, 4);
    appendLE(b, channels * bits / 8, 2);
    appendLE(b, bits, 2);
    if (extra)
        appendLE(b, 0, 2);
    return b;
}

// A RIFF WAVE file of the given chunks.
inline std::vector<uint8_t>
riffWave(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> body;
    for (const auto& [id, data] : chunks)
        appendChunk(body, id.c_str(), data);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    appendLE(out, uint32_t(body.size() + 4), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::vector<uint8_t> pcm16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b;
    b.reserve(s.size() * 2);
    for (int16_t v : s)
        appendLE(b, uint16_t(v), 2);
    return b;
}

// Interleaves two channels of equal length.
inline std::vector<int16_t> interleave(const std::vector<int16_t>& l,
                                       const std::vector<int16_t>& r) {
    std::vector<int16_t> out;
    out.reserve(l.size() * 2);
    for (size_t i = 0; i < l.size(); ++i) {
        out.push_back(l[i]);
        out.push_back(r[i]);
    }
    return out;
}

// A 16-bit PCM WAV of interleaved samples.
inline std::vector<uint8_t> wav16(const std::vector<int16_t>& samples, int channels, int rate) {
    return riffWave({{"fmt ", fmtBody(channels, rate, 16)}, {"data", pcm16(samples)}});
}

struct ToolResult {
    bool started = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs an outside program directly (no shell) and collects its output.
inline ToolResult runTool(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess p;
    p.start(program, args);
    ToolResult r;
    r.started = p.waitForStarted(10000);
    if (!r.started)
        return r;
    p.waitForFinished(timeoutMs);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// Samples of a raw native 16-bit byte stream.
inline std::vector<int16_t> samplesOf(const std::string& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return s;
}

// The ffprobe fields of the first audio stream as "key=value" lines.
inline std::string probeStream(const std::string& file) {
    return runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                               "stream=codec_name,sample_rate,channels,bit_rate", "-of",
                               "default=noprint_wrappers=1", QString::fromStdString(file)})
        .out;
}

// What ffprobe must report for every clip of the program.
inline const char* kCanonicalProbe =
    "codec_name=mp3\nsample_rate=22050\nchannels=1\nbit_rate=64000\n";

} // namespace sc::test
