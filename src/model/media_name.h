// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace sc {

// The file a name read from a project stands for: one plain name (no folder
// part, no "..", not absolute) inside folder, matched without regard to case
// as files written on Windows need. Empty optional for any other name, so a
// stored name can never reach outside its folder.
std::optional<std::filesystem::path> resolveMediaName(const std::filesystem::path& folder,
                                                      std::string_view name);

// Renames a media file; an Io error naming both paths when it cannot.
Status moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace sc
