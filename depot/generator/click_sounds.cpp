// SPDX-License-Identifier: GPL-3.0-or-later
#include "click_sounds.h"

#include "platform/atomic_file.h"
#include "platform/mp3_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

// A decaying resonance excited by a burst of noise, starting at `start` seconds.
struct Tick {
    double start;
    double frequency; // Hz of the resonance
    double decay;     // seconds for the resonance to fall to 1/e
    double noise;     // seconds of the noise burst
    double level;     // peak, 0..1
};

// Mixes all ticks as doubles and converts once at the end, so the limit applies to the sum. The
// length is rounded down: 0.09 s gives 1984 samples.
std::vector<int16_t> render(const std::vector<Tick>& ticks, double seconds) {
    std::vector<double> out(size_t(seconds * kClickSampleRate), 0.0);
    // A fixed seed gives the same noise on each run. The ticks draw from one sequence, so changing
    // their order changes the sound.
    uint32_t seed = 0x2545F491u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Takes 16 bits from the middle of the seed and maps 0 to -1 and 65535 to just under 1.
        return (int32_t(seed >> 8) & 0xFFFF) / 32768.0 - 1.0;
    };
    for (const Tick& t : ticks) {
        const size_t first = size_t(t.start * kClickSampleRate);
        for (size_t i = first; i < out.size(); ++i) {
            const double time = double(i - first) / kClickSampleRate;
            const double envelope = std::exp(-time / t.decay);
            // Below this level the tick is inaudible in the mix. It is reached after about 9.2
            // decay times, so a decay of 0.004 s stops after roughly 37 ms.
            if (envelope < 1e-4)
                break;
            double v = std::sin(2 * std::numbers::pi * t.frequency * time) * envelope;
            // The burst fades linearly to nothing. A tick with noise 0 skips this, which also
            // avoids a division by zero.
            if (time < t.noise)
                v += noise() * (1 - time / t.noise);
            // Ticks add up where they overlap, and the level scales resonance and noise alike.
            out[i] += v * t.level;
        }
    }
    std::vector<int16_t> samples(out.size());
    // A mixed value of 1.0 becomes 26000, which leaves headroom for overlapping ticks. Sums above
    // about 1.26 are held at 32767, as they would not fit in 16 bits.
    for (size_t i = 0; i < out.size(); ++i)
        samples[i] = int16_t(std::clamp(std::nearbyint(out[i] * 26000), -32767.0, 32767.0));
    return samples;
}

bool writeSound(const fs::path& file, const std::vector<int16_t>& samples, std::string& error) {
    const std::vector<uint8_t> mp3 = encodeMp3(samples, error);
    // An empty result is the failure signal, and encodeMp3 has already filled in `error`.
    if (mp3.empty())
        return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!writeFileAtomically(file, mp3)) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

} // namespace

std::vector<int16_t> synthesizeMouseClick() {
    // The first two entries start together: a bright 3400 Hz tick with noise over a lower 1200 Hz
    // one without.
    return render({{0.0, 3400, 0.004, 0.0015, 0.8},
                   {0.0, 1200, 0.008, 0.0, 0.35},
                   {0.040, 2800, 0.003, 0.001, 0.45}},
                  0.09);
}

std::vector<int16_t> synthesizeKeyClick() {
    return render({{0.0, 1800, 0.005, 0.003, 0.7},
                   {0.0, 420, 0.012, 0.0, 0.4},
                   {0.028, 1500, 0.004, 0.002, 0.3}},
                  0.09);
}

// The order is settings, initStream, the chunks, deinitStream, closeStream. Failures after a
// successful initStream close the stream before returning.
std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& samples, std::string& error) {
    TLameCoder coder;
    coder.setSampleRate(kClickSampleRate);
    coder.setBitrate(64);
    coder.setMode(TLameMode::MONO);
    if (int rc = coder.initStream(); rc != 0) {
        error = "the MP3 encoder refused its settings (" + std::to_string(rc) + ")";
        return {};
    }
    std::vector<uint8_t> out, buffer(size_t(coder.outputBufferSize()));
    const size_t chunk = size_t(coder.chunkSamples());
    std::vector<int16_t> block(chunk);
    for (size_t at = 0; at < samples.size(); at += chunk) {
        // The last block is completed with silence.
        std::fill(block.begin(), block.end(), int16_t(0));
        // With a chunk of 1152, for example, 1984 samples fill one block and leave 832 for the
        // second, whose other 320 stay silent.
        std::copy_n(samples.begin() + long(at), std::min(chunk, samples.size() - at),
                    block.begin());
        int bytes = 0;
        if (coder.encodeChunk(block.data(), buffer.data(), int(buffer.size()), bytes) != 0) {
            error = "the MP3 encoder failed";
            coder.closeStream();
            return {};
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
    }
    // Ending the stream hands over the data the encoder still holds; without appending it the end
    // of the sound would be lost.
    int bytes = 0;
    if (coder.deinitStream(buffer.data(), int(buffer.size()), bytes) != 0) {
        error = "the MP3 encoder failed at the end";
        coder.closeStream();
        return {};
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
    coder.closeStream();
    return out;
}

// These paths must stay the same as those in writeClickSounds, which spells them out again.
std::vector<fs::path> clickSoundFiles() {
    return {"Objects/Cursors/click.mp3", "Objects/Keystroke/keystroke.mp3"};
}

bool writeClickSounds(const fs::path& depot, std::string& error) {
    return writeSound(depot / "Objects/Cursors/click.mp3", synthesizeMouseClick(), error) &&
           writeSound(depot / "Objects/Keystroke/keystroke.mp3", synthesizeKeyClick(), error);
}

} // namespace sc::depot
