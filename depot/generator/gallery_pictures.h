// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <filesystem>
#include <string>

namespace sc::depot {

// One wallpaper of the "Abstract" family, drawn from its number (1..n):
// a diagonal blend of two hues with soft rings and bands over it.
QImage paintAbstractWallpaper(int number, int width, int height);

// The pictures of "Gallery/": the wallpapers "Wallpapers/Abstract/Abstract
// NN.jpg", the cliparts "Cliparts/<category>/<name>.png" and the preloader
// pictures "Preloaders/Preloader NN.png".
bool writeGalleryPictures(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
