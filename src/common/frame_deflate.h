// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;

namespace sc {

// A frame block: R (the content's bytes) and Z (the stream's bytes), both
// little-endian int32, followed by the zlib stream of the content.
inline constexpr int64_t kFrameBlockHeaderBytes = 8;

// Compresses blocks in one piece with one compressor reused between them.
// libdeflate writes the same zlib stream format about twice as fast as zlib
// at the default level, which matters for a recorder's changed-rectangle
// blocks, compressed while frames keep coming.
class FrameBlockDeflater {
public:
    FrameBlockDeflater() = default;
    ~FrameBlockDeflater();
    FrameBlockDeflater(const FrameBlockDeflater&) = delete;
    FrameBlockDeflater& operator=(const FrameBlockDeflater&) = delete;

    // Writes the block of `size` content bytes at zlib level `level` into
    // `out` (grown as needed, never shrunk); answers the block's size
    // (Z + 8), or -1.
    int64_t compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int level);

private:
    libdeflate_compressor* m_compressor = nullptr;
    int m_level = 0;
};

// Compresses raw-pixel key pictures into frame blocks, keeping from each
// picture what lets the next one copy the compressed bytes of the parts
// that did not change (see frame_deflate.cpp). The blocks are ordinary zlib
// streams and inflate to the picture's rows top to bottom.
class KeyBlockDeflater {
public:
    KeyBlockDeflater();
    ~KeyBlockDeflater();
    KeyBlockDeflater(const KeyBlockDeflater&) = delete;
    KeyBlockDeflater& operator=(const KeyBlockDeflater&) = delete;

    // Writes the block of `picture` (32-bit pixels, rows without padding)
    // into `block`; answers the block's size, or -1, after which the next
    // picture starts afresh.
    int64_t encode(const QImage& picture, std::vector<uint8_t>& block);

private:
    struct Bands;
    std::unique_ptr<Bands> m_bands;
};

} // namespace sc
