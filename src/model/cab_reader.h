// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

// Projects of old program versions were cabinet (CAB) archives of the
// working folder's files.

// True when the file starts with the cabinet signature "MSCF".
bool isCabinetFile(const std::filesystem::path& file);

// The most bytes a cabinet of `cabinetBytes` may expand to: 200 times its
// size and never more than 2 GiB. The files of a project are mostly
// compressed already, so an archive that claims more is a bomb, not a project.
uint64_t cabinetExpansionLimit(uint64_t cabinetBytes);

// Extracts every file of the cabinet into folder (which must exist). Only
// plain file names are accepted: a name with a folder part, "." or ".."
// stops the extraction like a damaged archive. A cabinet whose files add up
// to more than cabinetExpansionLimit is refused before anything is written.
// An error on any failure; files extracted before it stay.
Status extractCabinet(const std::filesystem::path& cabinet, const std::filesystem::path& folder);

} // namespace sc
