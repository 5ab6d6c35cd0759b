// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_output_thread.h"

#include <chrono>

namespace sc {

// Runs playback on a worker thread. start() checks the format, opens the device on the calling
// thread and launches run(), which pulls data from the fill callback into the backend's
// writeDevice() until the data ends, a write fails or stop() raises m_abort. Failures pass between
// the threads through a mutex-guarded status that keeps the first one. The null backend uses the
// same loop but paces itself by the clock, and createAudioOutput() falls back to it when there is
// no sound server output.
Status AudioOutputThread::start(const Format& format, size_t bufferBytes, int bufferCount,
                                FillFunction fill, StoppedFunction stopped) {
    stop();
    {
        std::lock_guard lock(m_statusMutex);
        m_status = Status();
    }
    if ((format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.sampleRate <= 0 ||
        format.sampleRate > 768000 || !fill) {
        Status refused(ErrorKind::Unsupported, "Unsupported sound format.");
        fail(refused);
        return refused;
    }
    m_format = format;
    const size_t frame = static_cast<size_t>(format.frameBytes());
    // Rounds down to whole frames: 1023 bytes of 16-bit stereo (4 bytes a frame) become 1020. The
    // format check above keeps the divisor from being zero.
    m_bufferBytes = std::max<size_t>(bufferBytes, 512) / frame * frame;
    m_bufferCount = std::clamp(bufferCount, 2, 64);
    if (Status opened = openDevice(); !opened) {
        fail(opened);
        return opened;
    }
    m_fill = std::move(fill);
    m_stopped = std::move(stopped);
    m_abort = false;
    // Set before the thread exists; a very short run could otherwise clear the flag first and have
    // it set again here.
    m_active = true;
    m_thread = std::thread([this] { run(); });
    return {};
}

Status AudioOutputThread::status() const {
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void AudioOutputThread::fail(Status failure) {
    std::lock_guard lock(m_statusMutex);
    if (m_status.ok())
        m_status = std::move(failure);
}

void AudioOutputThread::stop() {
    {
        // Without the lock, the flag could change between the waiter's test and its sleep, and the
        // notification would be lost until the deadline.
        std::lock_guard lock(m_wakeMutex);
        m_abort = true;
    }
    m_wake.notify_all();
    // A callback may call stop() on the output thread, which cannot join itself; then only the
    // flag is raised.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void AudioOutputThread::run() {
    std::vector<uint8_t> buffer(m_bufferBytes);
    const size_t frame = static_cast<size_t>(m_format.frameBytes());
    bool ok = true;
    while (!m_abort && ok) {
        // An oversized count from the callback is clamped, and a trailing partial frame is
        // dropped, so less than one frame also ends playback.
        size_t n = std::min(m_fill(buffer.data(), buffer.size()), buffer.size());
        n = n / frame * frame;
        if (n == 0)
            break;
        ok = writeDevice(buffer.data(), n);
    }
    if (m_abort || !ok)
        dropDevice();
    else
        drainDevice();
    closeDevice();
    if (m_stopped)
        m_stopped();
    // Cleared last, so isActive() is still true while the stopped callback runs.
    m_active = false;
}

bool AudioOutputThread::waitOrAbort(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(m_wakeMutex);
    return !m_wake.wait_until(lock, until, [this] { return m_abort.load(); });
}

namespace {

// Consumes the data without a device; paced, it takes the time that playing
// would, with a queue of the configured length.
class NullAudioOutput final : public AudioOutputThread {
public:
    explicit NullAudioOutput(bool paced) : m_paced(paced) {}
    ~NullAudioOutput() override { stop(); }
    std::string backendName() const override { return "null"; }

protected:
    Status openDevice() override {
        m_start = std::chrono::steady_clock::now();
        m_written = 0;
        return {};
    }
    bool writeDevice(const uint8_t*, size_t size) override {
        m_written += size;
        const uint64_t queue = uint64_t(bufferBytes()) * uint64_t(bufferCount());
        // With a queue of 16384 bytes and 20480 written, this waits until 4096 bytes' worth of
        // time has passed since the start, about 93 ms at 44100 bytes per second. Counting from
        // m_start keeps late wake-ups from adding up.
        if (m_paced && m_written > queue)
            waitOrAbort(m_start + playTime(m_written - queue));
        return true;
    }
    void drainDevice() override {
        if (m_paced)
            waitOrAbort(m_start + playTime(m_written));
    }
    void dropDevice() override {}
    void closeDevice() override {}

private:
    std::chrono::nanoseconds playTime(uint64_t bytes) const {
        const double byteRate = double(format().sampleRate) * format().frameBytes();
        return std::chrono::nanoseconds(static_cast<int64_t>(double(bytes) / byteRate * 1e9));
    }

    bool m_paced;
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_written = 0;
};

} // namespace

std::unique_ptr<AudioOutput> createNullAudioOutput(bool paced) {
    return std::make_unique<NullAudioOutput>(paced);
}

std::unique_ptr<AudioOutput> createAudioOutput() {
    if (auto pulse = createPulseAudioOutput())
        return pulse;
    return createNullAudioOutput(true);
}

} // namespace sc
