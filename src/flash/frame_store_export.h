// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace sc {

class FDTSprite;
class TKFMFile;
class TKMovie;

// Where the scene sprite shows its recorded picture: the "slideimg" instance
// at `depth`, a sprite of id `characterId`. The scene places the first
// picture itself and starts the state from it; every picture change of the
// recording moves the instance one depth up.
struct TKFrameExportState {
    uint16_t depth = 0;
    uint16_t characterId = 0;
};

// Writes frame `frame` (0-based) of the scene sprite: every record of the
// store that starts showing in that frame becomes one sprite that shows the
// current picture's sprite at depth 1 with the record's changed parts on top
// (256-colour lossless bitmaps, at depths 2 and up), and the scene sprite
// swaps its "slideimg" instance to it one depth higher. The parts' data stays
// in the record, so that a later export of the same store adds them again
// without decoding and quantising. `placed` is set when a picture was placed
// in this frame. Frame 0 only notes the first picture's size.
//
// False, with the reason in `error`, when a picture cannot be decoded or
// added; the scene sprite then holds the changes written before it.
bool exportFrameToSprite(TKFMFile& frames, TKMovie& movie, int frame, FDTSprite& sceneSprite,
                         TKFrameExportState& state, bool grey, bool& placed,
                         std::string* error = nullptr);

// Where the scene sprite places every "slideimg" sprite: 5000 pixels right of
// its origin, as it places the first picture.
inline constexpr int32_t kSlideImageOffsetTwips = 100000;

} // namespace sc
