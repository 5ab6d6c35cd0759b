// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sc {

// Picture conversions behind the movie's bitmap characters. Pictures come in
// the stored 32-bit format (common/bitmap.h); others are converted first.

// Numbers up to 256 distinct colours (0x00RRGGBB) in the order they first
// come, as the quantiser numbers an exact palette. Open addressing over 1,024
// slots keeps probing short for 256 keys.
class TExactPalette {
public:
    TExactPalette() { m_keys.fill(kEmpty); }

    // The colour's index, added when new; -1 when it would be the 257th.
    int indexOf(uint32_t rgb) {
        size_t slot = ((rgb * 2654435761u) >> 22) & 1023;
        while (m_keys[slot] != kEmpty && m_keys[slot] != rgb)
            slot = (slot + 1) & 1023;
        if (m_keys[slot] == kEmpty) {
            if (m_count == 256)
                return -1;
            m_keys[slot] = rgb;
            m_slotIndex[slot] = uint8_t(m_count);
            m_colours[size_t(m_count++)] = rgb;
        }
        return m_slotIndex[slot];
    }
    int count() const { return m_count; }
    const std::array<uint32_t, 256>& colours() const { return m_colours; }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::array<uint32_t, 1024> m_keys;
    std::array<uint8_t, 1024> m_slotIndex{};
    std::array<uint32_t, 256> m_colours{};
    int m_count = 0;
};

// A grey copy: every pixel's colour becomes its intensity
// (61 R + 174 G + 21 B) / 256; alpha stays.
QImage greyCopy(const QImage& picture);

// Format 5 pixels of a DefineBitsLossless2: A, R, G, B per pixel, the colour
// premultiplied by a / 256 and rounded to nearest (ties to even). With
// colorKey every pixel equal to the first one (all 32 bits) becomes fully
// transparent (four zero bytes).
std::vector<uint8_t> premultipliedArgb(const QImage& picture, bool colorKey);

// A baseline JPEG file of the picture (alpha ignored) at quality 0..100.
// An error when the encoder fails.
Result<std::vector<uint8_t>> encodeJpeg(const QImage& picture, int quality);

// Width and height from a JPEG file's header; false when the bytes are not a
// JPEG file the decoder accepts.
bool readJpegSize(const std::vector<uint8_t>& jpeg, int& width, int& height);

// The picture (alpha ignored) as an 8-bit palette picture (Format_Indexed8)
// of at most 256 colours: its exact colours when it has no more, else
// quantised with libimagequant without dithering. An error when
// quantisation fails.
Status quantizeTo256(const QImage& picture, QImage& indexed);

// The fallback quantiser: the picture encoded as a JPEG at quality 90 and
// decoded with the JPEG library's own 256-colour quantisation.
Status quantizeThroughJpeg(const QImage& picture, QImage& indexed);

} // namespace sc
