// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

} // namespace sc
