// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace sc {

// The camera shutter: 60 ms of noise that fades out, 16-bit mono 22050 Hz,
// made by the program itself.
std::vector<int16_t> shutterSamples();

// Plays the shutter without waiting for it; nothing when no sound output
// can be opened.
void playShutterSound();

} // namespace sc
