// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The edit box styles of "Objects/Edits/": per style and colour folder the
// skin style + ".png" with the magenta markers of its text margins and the
// focus picture style + " focus.png", whose first pixel's colour stands for
// transparent; and the empty "transparent" style folder.
bool writeEditSkins(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
