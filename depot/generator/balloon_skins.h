// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The balloon styles of "Objects/Balloons/": per style, shape ("ellipse",
// "rectangle") and colour folder one picture for each tail angle, named
// style + angle + ".png", with the magenta markers of its text margins.
bool writeBalloonSkins(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
