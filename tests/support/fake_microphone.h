// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A microphone for tests: 22,050 Hz mono delivered in real time on its own
// thread, silent except for a 440 Hz tone over a span of its own run. Each
// block carries the time its first sample was "heard", counted from the
// moment the capture started, so where the tone lands in a recording can
// be told exactly however late the blocks arrive.

#include "platform/audio_capture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace sc::test {

class FakeMicrophone final : public AudioCapture {
public:
    static constexpr int kRate = 22050;
    static constexpr size_t kBlock = 441; // 20 ms

    // What the test sets and reads of every capture the factory makes.
    struct Shared {
        int toneFromMs = 0;
        int toneToMs = 0;
        bool refuse = false;
        // When the last capture started (monotonic microseconds).
        std::atomic<int64_t> startUs{-1};
        std::atomic<int> starts{0};
    };

    explicit FakeMicrophone(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    ~FakeMicrophone() override { stop(); }

    // A factory for TMFAudioRecorder and the narration device.
    static std::function<std::unique_ptr<AudioCapture>()> factory(std::shared_ptr<Shared> s) {
        return [s] { return std::make_unique<FakeMicrophone>(s); };
    }

    Status start(const AudioCaptureSource&, Callback callback) override {
        if (m_shared->refuse)
            return {ErrorKind::Failed, "The microphone is unplugged."};
        m_running = true;
        const int64_t origin = monotonicUs();
        m_shared->startUs = origin;
        ++m_shared->starts;
        m_thread = std::thread([this, origin, callback] {
            const int64_t from = int64_t(m_shared->toneFromMs) * kRate / 1000;
            const int64_t to = int64_t(m_shared->toneToMs) * kRate / 1000;
            std::vector<int16_t> block(kBlock);
            int64_t n = 0;
            while (m_running) {
                const int64_t due = origin + (n + int64_t(kBlock)) * 1'000'000 / kRate;
                if (monotonicUs() < due) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                for (size_t i = 0; i < kBlock; ++i) {
                    const int64_t k = n + int64_t(i);
                    block[i] = k >= from && k < to
                                   ? int16_t(16000 * std::sin(2 * 3.14159265358979 * 440 *
                                                              double(k) / kRate))
                                   : 0;
                }
                AudioCaptureBlock b;
                b.samples = block.data();
                b.frames = kBlock;
                b.timeUs = origin + n * 1'000'000 / kRate;
                callback(b);
                n += int64_t(kBlock);
            }
        });
        return {};
    }
    void stop() override {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool isActive() const override { return m_running; }
    int sampleRate() const override { return kRate; }
    int channels() const override { return 1; }
    std::string backendName() const override { return "fake"; }

private:
    std::shared_ptr<Shared> m_shared;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

// The first sample louder than `level`, as milliseconds into the samples;
// -1 when none is.
inline double onsetMs(const std::vector<int16_t>& samples, int rate, int level = 4000) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > level)
            return double(i) * 1000.0 / rate;
    return -1.0;
}

} // namespace sc::test
