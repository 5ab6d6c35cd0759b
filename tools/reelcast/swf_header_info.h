// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sc::reelcast {

// What the converter needs of a movie's header.
struct SwfHeaderInfo {
    int width = 800;
    int height = 600;
    int fps = 30;
    uint16_t frameCount = 0;
};

// Largest stage side the converter records.
inline constexpr int kMaxStageSide = 16384;

// Reads the stage size (twips / 20, rounded toward zero), the frame rate (the
// high byte of its 8.8 field; 0 counts as 30) and the frame count of a "FWS"
// or "CWS" movie. Only the bytes the header needs are read, and of a "CWS"
// body only those are inflated: the length field of the header never sizes
// anything. False, with a reason, for a missing or short file, another
// signature, a damaged body, or a stage without area or above 16384 pixels.
bool readSwfHeaderInfo(const std::filesystem::path& file, SwfHeaderInfo& info,
                       std::string* error = nullptr);

} // namespace sc::reelcast
