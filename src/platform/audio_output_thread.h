// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sc {

// The thread and callback handling shared by the output backends; a backend
// supplies the device operations, which all run on the output thread except
// openDevice() (on the thread calling start(), so that a refusal is reported
// by start()).
class AudioOutputThread : public AudioOutput {
public:
    Status start(const Format& format, size_t bufferBytes, int bufferCount, FillFunction fill,
                 StoppedFunction stopped) override;
    void stop() override;
    bool isActive() const override { return m_active; }
    Status status() const override;

protected:
    virtual Status openDevice() = 0;
    // Queues one buffer; blocks while the queue is full. False on a device error.
    virtual bool writeDevice(const uint8_t* data, size_t size) = 0;
    // Waits until everything queued has played.
    virtual void drainDevice() = 0;
    // Drops what is queued.
    virtual void dropDevice() = 0;
    virtual void closeDevice() = 0;

    const Format& format() const { return m_format; }
    size_t bufferBytes() const { return m_bufferBytes; }
    int bufferCount() const { return m_bufferCount; }
    // Keeps the first failure while playing; later ones follow from it.
    void fail(Status failure);
    // Sleeps until `until` or until stop() is called; false when stopped.
    bool waitOrAbort(std::chrono::steady_clock::time_point until);

    // Backends call stop() in their destructor, before their members go.
    ~AudioOutputThread() override = default;

private:
    void run();

    Format m_format;
    size_t m_bufferBytes = 0;
    int m_bufferCount = 0;
    FillFunction m_fill;
    StoppedFunction m_stopped;
    std::thread m_thread;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_active{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    mutable std::mutex m_statusMutex; // status() is read off the output thread
    Status m_status;
};

} // namespace sc
