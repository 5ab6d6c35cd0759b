// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace sc {

class TKProject;
class TProgramSettings;

// The size sides the personalize dialog accepts.
inline constexpr int kPersonalizeMinSide = 100;
inline constexpr int kPersonalizeMaxSide = 2000;

// The new movie size and its anchor (0 centre, 1 top-left, 2 top, 3
// top-right, 4 right, 5 bottom-right, 6 bottom, 7 bottom-left, 8 left).
struct TPersonalizeSize {
    int width = 0;
    int height = 0;
    int anchor = 0;
};

// The size proposed for a recording: as recorded up to 960 wide, else
// scaled to 960 wide but not below 80 %; never past the fields' maximum
// (the aspect ratio kept).
void proposePersonalizeSize(int width, int height, int& proposedWidth, int& proposedHeight);

// The entries of the size list: the presets, the original size, 80 % and
// 50 % of it, and "Custom" (0 x 0).
struct TSizeChoice {
    std::string caption;
    int width = 0;
    int height = 0;
};
std::vector<TSizeChoice> personalizeSizeList(int width, int height);
// The entry a size selects: the first equal preset or original-size entry,
// else "Custom".
int personalizeSizeIndex(const std::vector<TSizeChoice>& list, int width, int height);

// Applies what the settings ask to the project, in order: size and
// wallpaper, player controls, intro scene, cursors, automatic objects, end
// scene. Answers whether the movie's size changed.
bool applyPersonalize(TKProject& project, const TPersonalizeSize& size,
                      const TProgramSettings& settings);

} // namespace sc
