// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// One sub-image of a GIF file: its picture at its own size (alpha 0 where it
// shows the transparent colour, 255 elsewhere), its place on the logical
// screen, its delay in hundredths of a second (0 when it has none) and its
// disposal method.
struct TKGifFrame {
    QImage picture;
    int left = 0;
    int top = 0;
    int delay = 0;
    int disposal = 0;
};

struct TKGifFile {
    int width = 0; // the logical screen
    int height = 0;
    std::vector<TKGifFrame> frames;
    // The number of sub-images (also when only the first was decoded).
    int frameCount = 0;
};

// Reads a GIF file. Every size (screen and sub-images) is checked against
// the picture size cap before anything of that size is made, and a
// sub-image must lie within 16384 pixels of the screen's origin. With
// firstOnly only the first sub-image is decoded, the others are counted.
// False, with the reason, when the file is not a readable GIF.
bool readGifFile(const std::filesystem::path& file, TKGifFile& gif, bool firstOnly,
                 std::string* error = nullptr);

// True when the file starts like a GIF.
bool isGifFile(const std::filesystem::path& file);

} // namespace sc
