// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_output_thread.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <chrono>

namespace sc {

bool soundServerAvailable() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "Show Crafter");
    bool ready = false;
    if (ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(ctx);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() >= deadline)
                break;
            if (pa_mainloop_prepare(loop, 100'000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(ctx);
    }
    if (ctx)
        pa_context_unref(ctx);
    pa_mainloop_free(loop);
    return ready;
}

namespace {

// Playback stream of the sound server through its blocking client API. All
// calls on the stream run on the output thread after it was created.
class PulseAudioOutput final : public AudioOutputThread {
public:
    ~PulseAudioOutput() override { stop(); }
    std::string backendName() const override { return "pulse"; }

protected:
    Status openDevice() override {
        pa_sample_spec sampleFormat{};
        sampleFormat.format = format().bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        sampleFormat.rate = static_cast<uint32_t>(format().sampleRate);
        sampleFormat.channels = static_cast<uint8_t>(format().channels);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(bufferBytes() * static_cast<size_t>(bufferCount()));
        // Playback starts with the first buffer, so that a clip shorter than
        // the queue plays without waiting for the drain.
        attr.prebuf = static_cast<uint32_t>(bufferBytes());
        attr.minreq = static_cast<uint32_t>(bufferBytes());
        attr.fragsize = static_cast<uint32_t>(-1);
        int err = 0;
        m_stream = pa_simple_new(nullptr, "Show Crafter", PA_STREAM_PLAYBACK, nullptr, "Preview",
                                 &sampleFormat, nullptr, &attr, &err);
        if (!m_stream)
            return {ErrorKind::Failed, std::string("Sound output: ") + pa_strerror(err)};
        return {};
    }
    bool writeDevice(const uint8_t* data, size_t size) override {
        int err = 0;
        if (pa_simple_write(m_stream, data, size, &err) < 0) {
            fail({ErrorKind::Failed, std::string("Sound output: ") + pa_strerror(err)});
            return false;
        }
        return true;
    }
    // Waits in short steps, so that stop() is not held up by the queue. A
    // queue that stops shrinking (a stream that ran dry and waits for its
    // pre-buffer to fill again) is handed to the server's drain, which plays
    // what is left without that wait.
    void drainDevice() override {
        int err = 0;
        pa_usec_t lowest = static_cast<pa_usec_t>(-1);
        auto lastProgress = std::chrono::steady_clock::now();
        for (;;) {
            const pa_usec_t left = pa_simple_get_latency(m_stream, &err);
            if (left == static_cast<pa_usec_t>(-1) || left < 20'000)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (left < lowest) {
                lowest = left;
                lastProgress = now;
            } else if (now - lastProgress > std::chrono::milliseconds(500)) {
                break;
            }
            const auto step = std::chrono::microseconds(std::min<pa_usec_t>(left, 50'000));
            if (!waitOrAbort(now + step))
                return;
        }
        pa_simple_drain(m_stream, &err);
    }
    void dropDevice() override {
        int err = 0;
        pa_simple_flush(m_stream, &err);
    }
    void closeDevice() override {
        if (m_stream)
            pa_simple_free(m_stream);
        m_stream = nullptr;
    }

private:
    pa_simple* m_stream = nullptr;
};

} // namespace

std::unique_ptr<AudioOutput> createPulseAudioOutput() {
    if (!soundServerAvailable())
        return nullptr;
    return std::make_unique<PulseAudioOutput>();
}

} // namespace sc
