// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The probe movies check, in the player, every kind of binding the movie
// runtime relies on: a lower-case class bound by SymbolClass to a
// multi-frame sprite, frame labels read by code, ExternalInterface both ways
// and FSCommand.

// Library movie for the Haxe compiler: the three-frame sprite bound to
// "scslide". Haxe keeps its tags and binds its own class to the sprite.
bool writeProbeLibrary(const std::filesystem::path& file, std::string& error);

// The probe built by our writer around the code of a compiled Haxe movie: the
// same sprite placed as "slide1", the lifted DoABC tags, the sprite bound to
// "scslide" and the main timeline to "scprobemovie"; two main frames labelled
// "start" and "end".
bool writeProbeMerged(const std::filesystem::path& compiled, const std::filesystem::path& file,
                      std::string& error);

} // namespace sc::depot
