// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The effect movies of click zone events in "Effects/": per effect one movie
// in each colour of the effect page, named effect + "%" + colour + ".swf".
bool writeClickEffects(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
