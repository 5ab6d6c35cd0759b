// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The key caps of "Objects/Hotkeys/": per style a key picture named style +
// ".png" with the magenta markers of its text margins, and for the styles
// that join their caps with a sign, style + "-plus.png".
bool writeHotkeySkins(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
