// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sc::depot {

// The program's own pointers, "Objects/Cursors/<shape>.cur", drawn by the
// program and written by its cursor writer.
bool writePointerFiles(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
