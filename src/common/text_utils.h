// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sc {

// Time of a frame at 30 frames per second as "mm:ss.zzz" (minutes in full
// from 100 on). Frame 45 gives "00:01.500".
std::string formatFrameTime(int64_t frame);

// Reading time of a plain text in frames: its words x 1800 / wordsPerMinute,
// kept within 15..300 (half a second to ten seconds). A rate of 0 or less
// reads as infinitely slow (300 frames when there is a word). Rich texts are
// turned into plain text, line breaks as blanks, before they come here.
int computeTextDuration(std::string_view plainText, int wordsPerMinute);

// The text with A..Z turned into a..z; every other byte (so UTF-8 text) is
// kept, whatever the locale.
std::string lowerAscii(std::string_view text);

// Whether the texts are equal once A..Z are turned into a..z.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when the text holds anything but spaces.
bool hasNonSpaceText(std::string_view text);

// The text without blanks, tabs and line breaks at either end.
std::string trimBlanks(std::string_view text);

// The text without the character c at either end.
std::string trimChar(std::string_view text, char32_t c);

// Measures the width in pixels of a text as it will be drawn.
using TextWidthFunction = std::function<int(const std::string&)>;

// The text unchanged when it fits maxWidth, else shortened with "..." in the
// middle until it fits (or one side is used up).
std::string ellipsizeMiddle(std::string_view text, int maxWidth, const TextWidthFunction& width);

// MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// Display name of a click or end action code 0..8; empty for other codes.
std::string getEndActionName(int code);

// UTF-8 form of 8-bit text in the given Windows code page, with precomposed
// characters. Bytes the code page leaves undefined become U+FFFD; an unknown
// code page is read as 1252.
std::string ansiToWideByCodePage(std::string_view bytes, int codePage);

// Address of an online help page: the French site's address when the
// program's language is "french", else the English one; each address ends
// with its "pageid=" query key, the page id is appended URL-encoded.
std::string helpPageUrl(std::string_view pageId, std::string_view language,
                        std::string_view englishAddress, std::string_view frenchAddress);

} // namespace sc
