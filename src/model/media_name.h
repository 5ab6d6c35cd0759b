// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sc {

// The file a name read from a project stands for: one plain name (no folder
// part, no "..", not absolute) inside folder, matched without regard to case
// as files written on Windows need. Empty optional for any other name, so a
// stored name can never reach outside its folder.
std::optional<std::filesystem::path> resolveMediaName(const std::filesystem::path& folder,
                                                      std::string_view name);

// A picture of a skin folder laid out as "<style>/<colour>/<style><suffix>.png"
// below root (each name resolved as above); empty when any part is missing.
std::filesystem::path styleSkinFile(const std::string& root, const std::string& style,
                                    const std::string& colour, const std::string& suffix);

// Renames a media file; an Io error naming both paths when it cannot.
Status moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace sc
