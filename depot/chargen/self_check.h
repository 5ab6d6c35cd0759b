// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model_design.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc::chargen {

// Checks what the program relies on: the numbering gives the bone count and
// the head, neck and eye indexes; every clip is a whole number of frames;
// every walk carries the body steadily one way, ending where it says.
bool selfCheck(const ModelDesign& design, const std::filesystem::path& root,
               const std::vector<std::string>& clips, std::string& error);

} // namespace sc::chargen
