// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The texts a projector shows, in UTF-8.
struct TKProjectorTexts {
    std::string title;
    std::string company;
    std::string description;
    std::string projectName;
};

// A text as a projector field: its first `chars` UTF-16 units (a pair is
// never split), little-endian, zero-padded to chars * 2 bytes.
std::vector<uint8_t> projectorField(const std::string& text, size_t chars);

// Patches the texts into a copy of the projector program's bytes, at the
// fields after its markers. False, with the bytes untouched, when a marker is
// missing or found more than once: the bytes are then no projector program
// this writer knows.
bool patchProjectorFields(std::vector<uint8_t>& program, const TKProjectorTexts& texts);

// Writes a standalone projector: the projector program with the patched
// texts, the SWF, then the trailer (0xFA123456 and the SWF's length). ".exe"
// is appended to `output`, which then names the file written; the file may
// be run. An error when nothing was written.
Status writeProjector(const std::filesystem::path& program, const std::filesystem::path& swf,
                      const TKProjectorTexts& texts, std::filesystem::path& output);

// Writes "autorun.inf" into `folder` from `templateFile` (the data folder's
// template), with every "<%FILENAME%>" (any letter case) replaced by the
// projector's file name; `folder` then names the file written.
Status writeAutorunInf(const std::filesystem::path& templateFile, const std::string& exeFileName,
                       std::filesystem::path& folder);

} // namespace sc
