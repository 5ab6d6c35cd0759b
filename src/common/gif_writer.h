// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace sc {

// Encodes a picture as a single-frame GIF89a file: its colours reduced to a
// palette of at most 256 by quantisation (no dithering), alpha ignored.
// False for an empty picture or one too large for the format.
bool encodeGif(const QImage& picture, std::vector<uint8_t>& out);

} // namespace sc
