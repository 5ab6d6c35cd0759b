// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/circle_buffer.h"

#include <algorithm>
#include <cstring>

namespace sc {

// Moves bytes through a fixed ring in which the filled and free counts add up to its size. The
// base class transfers as much as fits; the locked subclass checks first and then calls it, so a
// request passes whole or not at all.
TCircleBuffer::TCircleBuffer(size_t size) : m_data(size, 0), m_free(size) {}

size_t TCircleBuffer::write(const void* buffer, size_t count) {
    const size_t n = std::min(count, m_free);
    // Also covers a ring of size 0, where the modulo below would divide by zero.
    if (n == 0)
        return 0;
    const auto* src = static_cast<const uint8_t*>(buffer);
    // Up to the ring's end first, the rest from its start: 6 bytes at position 7 of 10 split into
    // 3 and 3.
    const size_t first = std::min(n, m_data.size() - m_writePos);
    std::memcpy(m_data.data() + m_writePos, src, first);
    std::memcpy(m_data.data(), src + first, n - first);
    m_writePos = (m_writePos + n) % m_data.size();
    m_free -= n;
    m_filled = std::min(m_filled + n, m_data.size());
    return n;
}

size_t TCircleBuffer::read(void* buffer, size_t count) {
    const size_t n = std::min(count, m_filled);
    if (n == 0)
        return 0;
    auto* dst = static_cast<uint8_t*>(buffer);
    const size_t first = std::min(n, m_data.size() - m_readPos);
    std::memcpy(dst, m_data.data() + m_readPos, first);
    std::memcpy(dst + first, m_data.data(), n - first);
    m_readPos = (m_readPos + n) % m_data.size();
    m_filled -= n;
    m_free = std::min(m_free + n, m_data.size());
    return n;
}

size_t TCircleBufferThread::write(const void* buffer, size_t count) {
    std::lock_guard lock(m_mutex);
    // Check and copy share one lock, so the room found here is still free when the base class
    // writes.
    if (m_paused || count > freeBytes())
        return 0;
    return TCircleBuffer::write(buffer, count);
}

size_t TCircleBufferThread::read(void* buffer, size_t count) {
    std::lock_guard lock(m_mutex);
    if (filled() < count)
        return 0;
    return TCircleBuffer::read(buffer, count);
}

size_t TCircleBufferThread::getFilled() const {
    std::lock_guard lock(m_mutex);
    return filled();
}

size_t TCircleBufferThread::getFree() const {
    std::lock_guard lock(m_mutex);
    return freeBytes();
}

bool TCircleBufferThread::isPaused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void TCircleBufferThread::setPaused(bool paused) {
    std::lock_guard lock(m_mutex);
    m_paused = paused;
}

} // namespace sc
