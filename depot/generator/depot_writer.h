// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class FObjCollection;

namespace depot {

// Creates the data folder and every sub-folder the program expects in it.
// False, with `error`, when a folder cannot be made.
bool createDepotFolders(const std::filesystem::path& depot, std::string& error);

// A DefineShape3 filling the rectangle (0, 0)-(width, height) pixels with one
// colour; returns its character ID.
uint16_t addFilledRectangle(FObjCollection& movie, int width, int height, FColor color);

// Moves every DoABC tag of a compiled movie into `movie`, in file order, and
// drops the file's other tags. Returns how many were moved; -1, with `error`,
// when the file cannot be read.
int addCodeOf(FObjCollection& movie, const std::filesystem::path& compiled, std::string& error);

// Writes the movie (SWF version 10) atomically; sizes in pixels.
bool saveMovie(FObjCollection& movie, const std::filesystem::path& file, int width, int height,
               int frameRate, bool compressed, std::string& error);

// Writes the picture as a PNG file atomically, making its folder.
// Encodes the picture in `format` (a Qt image format name) at `quality`
// (-1: the format's default) and writes it atomically.
bool writePicture(const QImage& picture, const char* format, const std::filesystem::path& file,
                  std::string& error, int quality = -1);
bool writePng(const QImage& picture, const std::filesystem::path& file, std::string& error);

} // namespace depot
} // namespace sc
