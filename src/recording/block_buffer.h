// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace sc {

// A ring of BlockCount blocks of BlockSize bytes that cuts a stream of bytes
// into blocks: the writer appends any amount, the reader takes whole blocks.
// Nothing stops the writer from overtaking the reader, so a caller writes at
// most BlockCount − 2 blocks between two drains.
class KBlockBuffer {
public:
    KBlockBuffer(int blockSize, int blockCount);

    int blockSize() const { return m_blockSize; }
    int blockCount() const { return m_blockCount; }

    // Appends byteCount bytes, wrapping at the end of the ring; a count of 0
    // or less does nothing.
    void write(const void* data, int byteCount);
    // When a complete block is waiting: points `block` at it inside the ring,
    // moves the read index on and returns blockSize(); else 0 and nullptr.
    int getBlock(const uint8_t*& block);
    // Bytes written into the block that is not yet complete.
    int partialBytes() const { return m_writePos % m_blockSize; }

private:
    int m_blockSize;
    int m_blockCount;
    std::vector<uint8_t> m_data;
    int m_writePos = 0;
    int m_readIndex = 0;
};

} // namespace sc
