// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/block_buffer.h"

#include <algorithm>
#include <cstring>

namespace sc {

// Cuts a byte stream into blocks: write() copies in at a byte position, getBlock() hands out whole
// blocks by index, and each wraps by itself. Sizes below 1 count as 1, so no division is by zero.
KBlockBuffer::KBlockBuffer(int blockSize, int blockCount)
    : m_blockSize(std::max(blockSize, 1)), m_blockCount(std::max(blockCount, 1)),
      m_data(static_cast<size_t>(m_blockSize) * static_cast<size_t>(m_blockCount)) {}

void KBlockBuffer::write(const void* data, int byteCount) {
    const auto* src = static_cast<const uint8_t*>(data);
    const int size = static_cast<int>(m_data.size());
    while (byteCount > 0) {
        const int take = std::min(byteCount, size - m_writePos);
        std::memcpy(m_data.data() + m_writePos, src, static_cast<size_t>(take));
        src += take;
        byteCount -= take;
        m_writePos += take;
        if (m_writePos == size)
            m_writePos = 0;
    }
}

int KBlockBuffer::getBlock(const uint8_t*& block) {
    // The writer is still inside the reader's block. A ring filled completely without a read gives
    // the same equality and reads as empty.
    if (m_writePos / m_blockSize == m_readIndex) {
        block = nullptr;
        return 0;
    }
    block = m_data.data() + static_cast<size_t>(m_readIndex) * static_cast<size_t>(m_blockSize);
    m_readIndex = (m_readIndex + 1) % m_blockCount;
    return m_blockSize;
}

} // namespace sc
