// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace sc {

// Stored text is 8-bit text in a Windows code page; in memory all text is
// UTF-8. CP1252 is the default; a setting may choose another for old files.
void setStoredCodePage(const std::string& iconvName);
const std::string& storedCodePage();

// UTF-8 -> stored 8-bit text. Characters the code page cannot hold become '?'
// and *lossy is set, so a save can say so instead of writing garbage silently.
// Invalid UTF-8 bytes are treated the same way.
std::string toStoredText(std::string_view utf8, bool* lossy = nullptr);

// Stored 8-bit text -> UTF-8. Bytes the code page leaves undefined map to
// U+FFFD.
std::string fromStoredText(std::string_view stored);

} // namespace sc
