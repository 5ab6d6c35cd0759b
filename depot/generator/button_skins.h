// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The button styles of "Objects/Buttons/": per style and colour folder the
// pictures style + " up.png", " over.png" and " down.png" with the magenta
// markers of their text margins, and the glyphs of "Glyphs/".
bool writeButtonSkins(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
