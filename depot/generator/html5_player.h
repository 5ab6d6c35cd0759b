// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The icons of the HTML5 player, "HTML5/html5sc.png": one row of 32-pixel
// white cells on transparency, in the order the style sheet places them:
// play, pause, replay, full screen, information.
bool writeHtml5Icons(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
