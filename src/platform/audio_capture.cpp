// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_capture.h"

#include <atomic>
#include <chrono>

namespace sc {

int64_t monotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Without a sound server nothing can be recorded: starting fails and says
// so, rather than recording silence that looks like a take.
class NullAudioCapture final : public AudioCapture {
public:
    Status start(const AudioCaptureSource&, Callback) override {
        return {ErrorKind::Failed, "Sound server: no sound server answers"};
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int sampleRate() const override { return 22050; }
    int channels() const override { return 1; }
    std::string backendName() const override { return "null"; }

private:
    std::atomic<bool> m_active{false};
};

} // namespace

std::unique_ptr<AudioCapture> createNullAudioCapture() {
    return std::make_unique<NullAudioCapture>();
}

std::unique_ptr<AudioCapture> createAudioCapture() {
    if (auto pulse = createPulseAudioCapture())
        return pulse;
    return createNullAudioCapture();
}

} // namespace sc
