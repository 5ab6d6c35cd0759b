// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sc::depot {

// The template movies that the movie build embeds as sprites: the play,
// replay, login, loader and video play buttons ("Addons/"), the player bar
// skins and the preloader ("Player Bars/") and the information panel
// ("Player Bars/Info/"). Their code is in the movie runtime; these hold the
// artwork, with the named parts that code looks for (see depot/README.md).
//
// The files written, relative to the data folder.
std::vector<std::filesystem::path> templateMovieFiles();

// Writes every template movie below `depot`; false, with `error`, on the
// first file that cannot be written.
bool writeTemplateMovies(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
