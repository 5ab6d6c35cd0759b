// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc::depot {

// Sample rate of the synthesised sounds; they are MP3, mono, 64 kbit/s.
constexpr int kClickSampleRate = 22050;

// The mouse click: a sharp tick and a softer release 40 ms later.
std::vector<int16_t> synthesizeMouseClick();
// The key click: a duller tick with a short wooden body.
std::vector<int16_t> synthesizeKeyClick();

// Encodes samples (mono, kClickSampleRate) as MP3 bytes; empty, with
// `error`, when the encoder fails.
std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& samples, std::string& error);

// "Objects/Cursors/click.mp3" and "Objects/Keystroke/keystroke.mp3".
std::vector<std::filesystem::path> clickSoundFiles();
bool writeClickSounds(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
