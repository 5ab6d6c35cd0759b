// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/shutter_sound.h"

#include "platform/audio_output.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace sc {

// Makes a short decaying noise and plays it without blocking. The shared player keeps the samples
// and read position that the output's fill callback uses, so both outlive the call. With 22050 *
// 60 / 1000 = 1323 samples, the peak falls from about 19660 at the start to about 4915 halfway,
// and the fixed seed makes each call return the same sound.
std::vector<int16_t> shutterSamples() {
    const int count = 22050 * 60 / 1000;
    std::vector<int16_t> s(size_t(count), 0);
    uint32_t seed = 0x2545F491u;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 16) - 32768;
        // A sharp click that dies away over the whole length.
        const double fade = 1.0 - double(i) / count;
        s[size_t(i)] = int16_t(std::clamp(int(noise * fade * fade * 0.6), -32767, 32767));
    }
    return s;
}

namespace {

// One output at a time; a new shutter replaces one still playing.
struct ShutterPlayer {
    std::mutex mutex;
    std::unique_ptr<AudioOutput> output;
    std::vector<int16_t> samples;
    size_t position = 0;
};

ShutterPlayer& player() {
    static ShutterPlayer p;
    return p;
}

} // namespace

void playShutterSound() {
    ShutterPlayer& p = player();
    std::lock_guard lock(p.mutex);
    // The fill callback reads samples and position without the mutex, so the earlier output is
    // stopped before they are replaced.
    if (p.output)
        p.output->stop();
    if (!soundServerAvailable())
        return;
    p.output = createAudioOutput();
    if (!p.output)
        return;
    p.samples = shutterSamples();
    p.position = 0;
    auto fill = [&p](uint8_t* buffer, size_t size) -> size_t {
        const size_t bytesLeft = (p.samples.size() - p.position) * 2;
        // An odd request is rounded down to whole 16-bit samples, so 2047 bytes gives 2046 and
        // moves position by 1023. Once the samples are used up, n is 0.
        const size_t n = std::min(size, bytesLeft) & ~size_t(1);
        std::memcpy(buffer, p.samples.data() + p.position, n);
        p.position += n / 2;
        return n;
    };
    AudioOutput::Format format;
    if (!p.output->start(format, 2048, 4, fill, [] {}))
        p.output.reset();
}

} // namespace sc
