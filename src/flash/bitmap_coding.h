// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sc {

// Picture conversions behind the movie's bitmap characters. Pictures come in
// the stored 32-bit format (common/bitmap.h); others are converted first.

// A grey copy: every pixel's colour becomes its intensity
// (61 R + 174 G + 21 B) / 256; alpha stays.
QImage greyCopy(const QImage& picture);

// Format 5 pixels of a DefineBitsLossless2: A, R, G, B per pixel, the colour
// premultiplied by a / 256 and rounded to nearest (ties to even). With
// colorKey every pixel equal to the first one (all 32 bits) becomes fully
// transparent (four zero bytes).
std::vector<uint8_t> premultipliedArgb(const QImage& picture, bool colorKey);

// A baseline JPEG file of the picture (alpha ignored) at quality 0..100.
// Nothing, with *error, when the encoder fails.
std::optional<std::vector<uint8_t>> encodeJpeg(const QImage& picture, int quality,
                                               std::string* error = nullptr);

// Width and height from a JPEG file's header; false when the bytes are not a
// JPEG file the decoder accepts.
bool readJpegSize(const std::vector<uint8_t>& jpeg, int& width, int& height);

// The picture (alpha ignored) as an 8-bit palette picture (Format_Indexed8)
// of at most 256 colours: its exact colours when it has no more, else
// quantised with libimagequant without dithering. False when quantisation
// fails.
bool quantizeTo256(const QImage& picture, QImage& indexed, std::string* error = nullptr);

// The fallback quantiser: the picture encoded as a JPEG at quality 90 and
// decoded with the JPEG library's own 256-colour quantisation.
bool quantizeThroughJpeg(const QImage& picture, QImage& indexed, std::string* error = nullptr);

} // namespace sc
