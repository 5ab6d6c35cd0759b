// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// Standard Base64 (RFC 4648 section 4 alphabet, "=" padding, no line breaks).
// Decoding is strict: any character outside the alphabet, misplaced padding
// or a length that is not a positive multiple of 4 fails the whole text.

// 4 x ceil(n / 3).
size_t calcBase64EncodedLength(size_t byteCount);
// Bytes a text of this length decodes to (padding taken off); 0 when the
// length is not a positive multiple of 4. Does not validate the characters.
size_t calcBase64DecodedLength(std::string_view text);

std::string encodeBase64(const void* data, size_t size);
inline std::string encodeBase64(const std::vector<uint8_t>& bytes) {
    return encodeBase64(bytes.data(), bytes.size());
}
// Empty when the text is not valid Base64.
std::vector<uint8_t> decodeBase64(std::string_view text);

// Writes calcBase64EncodedLength(size) characters to out.
void encodeBase64Buffer(const void* data, size_t size, char* out);
// Decodes into out, which holds outCapacity bytes. False (nothing promised in
// out) when the text is invalid or its bytes do not fit; else *written (when
// given) is the byte count.
bool decodeBase64Buffer(std::string_view text, uint8_t* out, size_t outCapacity,
                        size_t* written = nullptr);

} // namespace sc
