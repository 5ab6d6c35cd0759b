// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sc::chargen {

// Renders the picture of every pose, mimic and action clip of the front
// facing ("<clip>.png" beside "<clip>.sc3da") for the models already in
// `characters`. Without an OpenGL context it says so on `warning` and
// writes nothing (the program then renders the pictures itself).
bool writeThumbnails(const std::filesystem::path& characters,
                     const std::vector<std::string>& models, std::string& warning,
                     std::string& error);

} // namespace sc::chargen
