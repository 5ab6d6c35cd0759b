// SPDX-License-Identifier: GPL-3.0-or-later
// Mouth shapes of recorded speech: each frame's spectrum, its formant peaks
// and the nearest vowel or consonant of a formant table.
#include "characters/character_audio.h"

#include "common/wav_mp4_utils.h"
#include "recording/audio_file_reader.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace sc {

namespace {

constexpr int kWindow = 1024;
constexpr int kFft = 2048;
constexpr int kNewPerFrame = 735; // 1/30 s at 22,050 Hz
constexpr double kRate = 22050.0;

struct Formant {
    int f1, f2;
    char cls;
    uint8_t viseme;
};
constexpr Formant kFormants[22] = {
    {270, 2290, 'e', 6},  {390, 1990, 'e', 6}, {530, 1840, 'e', 4},  {660, 1720, 'a', 1},
    {730, 1090, 'a', 2},  {570, 840, 'a', 3},  {440, 1020, 'a', 4},  {300, 870, 'o', 7},
    {490, 1350, 'e', 5},  {500, 1500, 'a', 1}, {520, 1190, 'e', 1},  {500, 1000, 'o', 8},
    {500, 1500, 'o', 8},  {320, 1650, 'e', 6}, {700, 1800, 'e', 6},  {500, 2300, 'e', 6},
    {320, 2500, 'e', 6},  {339, 894, 'l', 14}, {390, 1028, 'l', 14}, {215, 1338, 'm', 21},
    {227, 1636, 'm', 19}, {431, 1213, 's', 15}};

// The decibels below full scale that the 0..100 magnitude scale spans (0 at
// 40 dB below a full-scale sine). Chosen on held vowels spoken by espeak-ng
// at 22,050 Hz: over 40 dB an "ah" reads as AA, "aw" and "o" as AO, "ss" as
// S and "mm" as closed lips, and the "band mean above 27 is a closed mouth"
// rule keeps to loud hums. Over 50 dB "ah" fell to AO; over 100 dB every
// open vowel read as closed lips.
constexpr double kRangeDb = 40.0;

// Magnitudes on a 0..100 scale: 100 for a full-scale sine, 0 at kRangeDb
// below it, after pre-emphasis (y = x - 0.9 x') and a Hann window over the 1024
// samples, zero-padded to 2048 points.
void spectrum(const int16_t* samples, std::vector<double>& out) {
    static std::mutex planMutex;
    std::vector<float> in(kFft, 0.0f);
    std::vector<fftwf_complex> bins(kFft / 2 + 1);
    fftwf_plan plan;
    {
        std::lock_guard lock(planMutex); // planning is not thread-safe
        plan = fftwf_plan_dft_r2c_1d(kFft, in.data(), bins.data(), FFTW_ESTIMATE);
    }
    float previous = 0.0f;
    for (int i = 0; i < kWindow; ++i) {
        const float x = float(samples[i]) / 32768.0f;
        const float hann =
            0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(i) / float(kWindow - 1));
        in[size_t(i)] = (x - 0.9f * previous) * hann;
        previous = x;
    }
    fftwf_execute(plan);
    {
        std::lock_guard lock(planMutex);
        fftwf_destroy_plan(plan);
    }
    out.resize(kFft / 2 + 1);
    // A full-scale sine gives |X| = N/4 under the Hann window.
    const double full = kWindow / 4.0;
    for (size_t k = 0; k < out.size(); ++k) {
        const double m = std::hypot(bins[k][0], bins[k][1]) / full;
        const double db = 20.0 * std::log10(std::max(m, 1e-10));
        out[k] = std::clamp(100.0 + 100.0 / kRangeDb * db, 0.0, 100.0);
    }
}

} // namespace

uint8_t classifyVisemeWindow(const int16_t* samples) {
    std::vector<double> mag;
    spectrum(samples, mag);
    const double b = kRate / kFft;
    std::vector<double> bands;
    double sum = 0.0, largest = 0.0;
    for (int f = 0; f <= 6960; f += 48) {
        const int lo = std::max(0, int(std::trunc((f - 12) / b))),
                  hi = int(std::nearbyint((f + 12) / b));
        double v = 0.0;
        for (int k = lo; k <= hi && k < int(mag.size()); ++k)
            v = std::max(v, mag[size_t(k)]);
        bands.push_back(v);
        sum += v;
        largest = std::max(largest, v);
    }
    const double mean = std::nearbyint(sum / double(bands.size()));
    std::vector<double> norm(bands.size(), 0.0);
    if (largest != mean)
        for (size_t i = 0; i < bands.size(); ++i)
            norm[i] = std::pow((bands[i] - mean) / (largest - mean), 2.0);
    std::vector<int> low, formant, high, mid, veryLow;
    for (size_t i = 1; i + 1 < bands.size(); ++i) {
        const double n = norm[i];
        if (n >= norm[i - 1] && n >= norm[i + 1] && n >= (norm[i - 1] + norm[i + 1]) / 2 &&
            n >= 0.4) {
            const int f = int(i) * 48;
            (f <= 215 ? low : f < 2300 ? formant : high).push_back(f);
            if (f > 1100 && f < 2155)
                mid.push_back(f);
            if (f < 300)
                veryLow.push_back(f);
        }
    }
    const size_t peaks = low.size() + formant.size() + high.size();
    uint8_t viseme = 0;
    if (formant.empty()) {
        if (!high.empty())
            viseme = 15;
        else if (low.size() >= 2 && veryLow.size() == peaks)
            viseme = 21;
        return viseme;
    }
    size_t best = 0;
    double bestDistance = 1e300;
    for (size_t r = 0; r < 22; ++r) {
        const Formant& row = kFormants[r];
        const double d = formant.size() == 1 ? std::abs(row.f1 - formant[0])
                                             : std::hypot(formant[0] - row.f1, formant[1] - row.f2);
        if (d < bestDistance) {
            bestDistance = d;
            best = r;
        }
    }
    viseme = kFormants[best].viseme;
    if (kFormants[best].cls != 'm' && !high.empty() && !mid.empty() && veryLow.empty())
        viseme = 18;
    if (mean > 27)
        viseme = 21;
    return viseme;
}

void smoothVisemes(TVisemeDataArray& v) {
    for (size_t e = 0; e + 1 < v.size(); ++e) {
        const uint8_t a = v[e].viseme, b = v[e + 1].viseme;
        if (a != b) {
            v[e] = {a, 50, b, 50};
            v[e + 1] = {b, 50, a, 50};
        }
    }
}

Status detectVisemesFromMp3(const std::filesystem::path& file, TVisemeDataArray& out) {
    out.clear();
    const Result<int64_t> ms = getMP3Duration(file);
    const int64_t n = ms ? int64_t(std::nearbyint(double(*ms) / 1000.0 * 30.0)) : 0;
    out.assign(size_t(std::max<int64_t>(n, 0)), TVisemeData{0, 100, 0, 0});
    KMp3LameAudioFile mp3;
    if (!ms)
        return ms.status();
    if (Status opened = mp3.open(file); !opened)
        return {ErrorKind::Malformed, opened.message()};
    std::vector<int16_t> window(kWindow, 0);
    size_t fill = kWindow - kNewPerFrame, frame = 0;
    std::vector<uint8_t> buf(8192);
    for (;;) {
        size_t got = buf.size();
        if (!mp3.read(buf.data(), got) || got == 0)
            break;
        for (size_t i = 0; i + 1 < got; i += 2) {
            window[fill++] = int16_t(uint16_t(buf[i]) | uint16_t(buf[i + 1]) << 8);
            if (fill < kWindow)
                continue;
            if (!out.empty())
                out[std::min(frame, out.size() - 1)].viseme = classifyVisemeWindow(window.data());
            ++frame;
            std::copy(window.begin() + kNewPerFrame, window.end(), window.begin());
            fill = kWindow - kNewPerFrame;
        }
    }
    smoothVisemes(out);
    return {};
}

} // namespace sc
