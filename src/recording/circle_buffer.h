// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sc {

// A ring of N bytes (zeroed at creation): writes add at the write position
// and reads take from the read position, both wrapping at the end.
class TCircleBuffer {
public:
    explicit TCircleBuffer(size_t size);
    virtual ~TCircleBuffer() = default;

    // Writes min(count, free) bytes; 0 when nothing is free.
    virtual size_t write(const void* buffer, size_t count);
    // Reads min(count, filled) bytes; 0 when nothing is filled.
    virtual size_t read(void* buffer, size_t count);

    size_t size() const { return m_data.size(); }
    size_t filled() const { return m_filled; }
    size_t freeBytes() const { return m_free; }

private:
    std::vector<uint8_t> m_data;
    size_t m_readPos = 0;
    size_t m_writePos = 0;
    size_t m_filled = 0;
    size_t m_free = 0;
};

// The ring shared between a capture thread and the saver: every call runs
// under its own lock, and requests move whole or not at all. While paused
// nothing is written.
class TCircleBufferThread : public TCircleBuffer {
public:
    explicit TCircleBufferThread(size_t size) : TCircleBuffer(size) {}

    // All `count` bytes, or 0 (the data is dropped) when paused or when
    // fewer than count bytes are free.
    size_t write(const void* buffer, size_t count) override;
    // All `count` bytes, or 0 unless at least count bytes are filled.
    size_t read(void* buffer, size_t count) override;

    size_t getFilled() const;
    size_t getFree() const;
    bool isPaused() const;
    void setPaused(bool paused);

private:
    mutable std::mutex m_mutex;
    bool m_paused = false;
};

} // namespace sc
