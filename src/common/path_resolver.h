// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sc {

// File names stored in projects, settings and packs were written on Windows:
// they use "\" as separator and were matched without regard to case. Every
// such name is turned into a path through these two functions, so a stored
// name can never point outside the folder it belongs to.

// The stored name as a relative path with "/" separators: backslashes become
// "/", empty and "." parts are dropped, a trailing separator is removed.
// Empty optional when the name is unusable: empty, absolute ("/x", "\x",
// "C:x", "\\server\x"), holding a ".." part or a NUL character.
std::optional<std::string> normaliseStoredName(std::string_view stored);

// The path of a stored name inside root. Each part is matched against the
// listing of its folder: an entry of exactly that name wins, else the first
// entry (in name order) that differs only in case. From the first part that
// matches nothing on, the parts are kept as given, so the result also names a
// file that is about to be created. Empty optional when the name is unusable
// (see normaliseStoredName).
std::optional<std::filesystem::path> resolveStoredName(const std::filesystem::path& root,
                                                       std::string_view stored);

} // namespace sc
