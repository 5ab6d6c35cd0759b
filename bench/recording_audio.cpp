// SPDX-License-Identifier: GPL-3.0-or-later
// One minute of narration: encoding it as a clip and computing its waveform
// peaks, next to the lame command-line tool doing the same encode and the
// decode the peaks need.
#include "recording/audio_spectrum.h"
#include "recording/wave_to_mp3.h"

#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Synthesises speech-like WAV files and times their conversion to MP3 and the building of waveform
// peaks, next to the lame tool on the same inputs. The inputs are made once, in a function-local
// static that each benchmark touches before its timed loop, and are deleted with their folder at
// exit. The peaks and the decode benchmark both read the clip that this setup encodes. WAV fields
// and samples go through one helper that writes the low bytes first, as RIFF requires: 0x1234 in
// two bytes becomes 34 12.
void put(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(char(v >> (8 * i)));
}

// A voiced buzz with wandering pitch, in syllables with pauses, plus hiss.
void writeSpeechWav(const fs::path& file, int rate, int channels, int seconds) {
    const uint32_t frames = uint32_t(rate) * uint32_t(seconds);
    // Two bytes per sample and channel: a minute at 22050 Hz mono is 1,323,000 frames, or
    // 2,646,000 bytes.
    const uint32_t dataBytes = frames * 2 * uint32_t(channels);
    std::ofstream out(file, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data chunk's header, then the samples.
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    // Format 1 is plain PCM; the fields after it are channels, sample rate, bytes per second,
    // bytes per frame and bits per sample, in that fixed order.
    put(out, 1, 2);
    put(out, uint32_t(channels), 2);
    put(out, uint32_t(rate), 4);
    put(out, uint32_t(rate * channels * 2), 4);
    put(out, uint32_t(channels * 2), 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    double phase = 0;
    uint32_t noise = 1;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // Position within a quarter-second syllable, from 0 to 1. The first 0.2 seconds swell and
        // fade along half a sine, peaking at 0.1, and the remaining 0.05 are the pause.
        const double syl = std::fmod(t, 0.25) / 0.25;
        const double env = syl < 0.8 ? std::sin(std::numbers::pi * syl / 0.8) : 0.0;
        // The pitch moves between 80 and 160 Hz. Adding up the phase step by step keeps the wave
        // continuous while the pitch changes.
        phase +=
            2 * std::numbers::pi * (120 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t)) / rate;
        // Unsigned overflow wraps, which this generator depends on; the fixed start value makes
        // the hiss the same in each run.
        noise = noise * 1664525u + 1013904223u;
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(h * phase) / h;
        // The harmonics sum to less than 2.72, so the voice stays under 24,500 and the hiss adds
        // at most 800: no sample can overflow 16 bits. The hiss is outside the envelope and goes
        // on through the pauses.
        const auto s =
            int16_t(std::lround(9000 * env * v + 1600 * (double(noise >> 8) / (1 << 24) - 0.5)));
        for (int c = 0; c < channels; ++c)
            put(out, uint16_t(s), 2);
    }
}

struct Inputs {
    fs::path dir;
    fs::path mono22k, stereo44k, clip;
    Inputs() {
        // The process id in the name keeps two runs at the same time from sharing, and deleting,
        // one folder.
        dir = fs::temp_directory_path() / ("sc-bench-audio-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        mono22k = dir / "speech22k.wav";
        stereo44k = dir / "speech44k.wav";
        clip = dir / "clip.mp3";
        writeSpeechWav(mono22k, 22050, 1, 60);
        writeSpeechWav(stereo44k, 44100, 2, 60);
        sc::convertWaveToMp3(mono22k, clip, 64, true, 22050);
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

bool runLame(benchmark::State& state, const QStringList& args) {
    if (QStandardPaths::findExecutable("lame").isEmpty()) {
        state.SkipWithError("the lame command-line tool is not installed");
        return false;
    }
    QProcess p;
    p.start("lame", args);
    // Waits up to two minutes. A tool that fails to start, runs too long or returns a nonzero code
    // ends the benchmark with an error.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        state.SkipWithError("lame failed");
        return false;
    }
    return true;
}

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

void BM_EncodeMinute22kMono(benchmark::State& state) {
    const auto out = inputs().dir / "ours22.mp3";
    for (auto _ : state)
        if (sc::convertWaveToMp3(inputs().mono22k, out, 64, true, 22050) != 0)
            state.SkipWithError("conversion failed");
}
BENCHMARK(BM_EncodeMinute22kMono)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same settings: mono, 64 kbit/s constant rate, CRC, no tag frame.
void BM_LameCliEncodeMinute22kMono(benchmark::State& state) {
    const auto out = inputs().dir / "cli22.mp3";
    for (auto _ : state)
        if (!runLame(state, {"--quiet", "-m", "m", "-b", "64", "--cbr", "-p", "-t",
                             q(inputs().mono22k), q(out)}))
            break;
}
// The encoding happens in a child process, whose CPU time is not charged to this one, so only
// wall-clock time makes the two sides comparable.
BENCHMARK(BM_LameCliEncodeMinute22kMono)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeMinute44kStereoResampled(benchmark::State& state) {
    const auto out = inputs().dir / "ours44.mp3";
    for (auto _ : state)
        if (sc::convertWaveToMp3(inputs().stereo44k, out, 64, true, 22050) != 0)
            state.SkipWithError("conversion failed");
}
BENCHMARK(BM_EncodeMinute44kStereoResampled)->Unit(benchmark::kMillisecond)->UseRealTime();

// Here lame must also mix both channels down (-a) and halve the sample rate, to match the mono
// 22050 Hz output of the conversion above.
void BM_LameCliEncodeMinute44kStereoResampled(benchmark::State& state) {
    const auto out = inputs().dir / "cli44.mp3";
    for (auto _ : state)
        if (!runLame(state, {"--quiet", "-a", "-m", "m", "-b", "64", "--cbr", "-p", "-t",
                             "--resample", "22.05", q(inputs().stereo44k), q(out)}))
            break;
}
BENCHMARK(BM_LameCliEncodeMinute44kStereoResampled)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeaksOfMinute(benchmark::State& state) {
    sc::TKAudioSpectrum spectrum;
    spectrum.setFileName(inputs().clip);
    for (auto _ : state)
        if (!spectrum.build())
            state.SkipWithError("peaks failed");
}
BENCHMARK(BM_PeaksOfMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decode the peaks are made from, by the command-line tool.
void BM_LameCliDecodeMinute(benchmark::State& state) {
    const auto out = inputs().dir / "cli.wav";
    for (auto _ : state)
        if (!runLame(state, {"--quiet", "--decode", q(inputs().clip), q(out)}))
            break;
}
BENCHMARK(BM_LameCliDecodeMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
