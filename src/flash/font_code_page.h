// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sc {

// Code page of the symbol charset: its bytes map to U+F000 + byte.
constexpr uint16_t kSymbolCodePage = 42;

// Code page of the 8-bit text of a font charset; 1252 for a charset the
// table does not list.
uint16_t codePageOfCharset(uint16_t charset);

// 8-bit text in a code page -> UTF-16. Bytes the code page leaves undefined
// become U+FFFD.
std::u16string ansiToWide(std::string_view text, uint16_t codePage);

// UTF-16 -> 8-bit text in a code page. Characters the code page cannot hold
// become '?' and *lossy is set.
std::string wideToAnsi(std::u16string_view text, uint16_t codePage, bool* lossy = nullptr);

// One character in a code page: the byte for a single-byte result, lead byte
// x 256 + trail byte for a double-byte one, 0 when the code page cannot hold
// it.
uint16_t charToCodePageCode(char16_t c, uint16_t codePage);

// UTF-8 -> UTF-16; invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
// UTF-16 -> UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// The UTF-16 characters under which a font of the given code page holds the
// characters of an in-memory (UTF-8) text. Text is Unicode already, so this is
// plain UTF-16, except for the symbol code page, whose glyphs sit at U+F000 +
// the byte that the stored text keeps for each character.
std::u16string textToFontChars(std::string_view utf8, uint16_t codePage);

} // namespace sc
