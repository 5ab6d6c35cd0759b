// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The note skins of "Objects/Notes/": per kind (Normal, Success, Error),
// style and colour folder one picture named style + ".png" with the magenta
// markers of its text margins (the Paper style also a "-top.png" corner
// overlay), and per kind the glyphs in "Glyphs/", named for the side they
// sit on.
bool writeNoteSkins(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
