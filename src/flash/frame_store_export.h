// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class FDTSprite;
class TKFMFile;
class TKMovie;

// Where the scene sprite shows its recorded picture: the "slideimg" instance
// at `depth`, a sprite of id `characterId`. The scene places the first
// picture itself and starts the state from it; every picture change of the
// recording moves the instance one depth up. `firstPictureId` is the sprite
// of the first picture when it shows the store's first record (0 when the
// scene showed something else, e.g. a blank picture for a record it could
// not decode); later pictures may be drawn over it again.
struct TKFrameExportState {
    uint16_t depth = 0;
    uint16_t characterId = 0;
    uint16_t firstPictureId = 0;
};

struct TKFrameExportOptions {
    // The project's grey-scale output.
    bool grey = false;
    // Most pictures one picture change is written as (1 to kMaxPictureParts).
    // Fewer parts cost fewer characters and copy more unchanged pixels.
    int maxParts = 4;
    // Records prepared (decoded and encoded on the processor's cores) ahead
    // of the one being written; 0 prepares each record when it is written.
    int lookAhead = 48;
    // Areas that must not reach the movie as recorded (blurred areas): for
    // a record, the areas painted over its picture before it is written,
    // and the painter. A record whose areas differ from the record's before
    // rewrites them, as does a change that comes near one. Pictures of a
    // record with areas are neither taken from nor left in its cache.
    std::function<std::vector<PixelRect>(int record)> coverAreas;
    std::function<void(int record, QImage& picture)> paintCover;
};

inline constexpr int kMaxPictureParts = 8;

// Writes the recorded pictures of a scene into its sprite, frame by frame.
// Every record that starts showing in a frame becomes one sprite that shows
// a picture underneath with the changed parts of the record on top
// (256-colour lossless bitmaps, at depths 2 and up), and the scene sprite
// swaps its "slideimg" instance to it one depth higher. Underneath lies the
// current picture's sprite, or, so that the sprites do not nest without end,
// every so often the first picture (or the last whole picture) with
// everything changed since then on top, or nothing under a whole picture.
// A record's changes are written as at most maxParts pictures, and pictures
// that come back reuse their characters.
//
// The parts' data stays in the record, so that a later export of the same
// store adds them again without decoding and quantising.
class TKFrameSpriteWriter {
public:
    TKFrameSpriteWriter(TKFMFile& frames, TKMovie& movie, TKFrameExportOptions options = {});
    ~TKFrameSpriteWriter();
    TKFrameSpriteWriter(const TKFrameSpriteWriter&) = delete;
    TKFrameSpriteWriter& operator=(const TKFrameSpriteWriter&) = delete;

    // Writes frame `frame` (0-based, called for 0, 1, 2 ... in order) of the
    // scene sprite: the records that start showing by frame + 1 and were not
    // written yet. Frame 0 only notes the first picture. `placed` is set when
    // a picture was placed in this frame. An error when a picture cannot be
    // decoded or added; the scene sprite then holds the changes written
    // before it.
    Status writeFrame(int frame, FDTSprite& sceneSprite, TKFrameExportState& state, bool& placed);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The characters the writer adds for the records of the store with these
// options, before any comes back and shares its characters: what the movie
// of a scene will need, counted without decoding a picture.
int64_t estimateFrameStoreCharacters(const TKFMFile& frames, int maxParts,
                                     bool firstPictureShown = true);

// Where the scene sprite places every "slideimg" sprite: 5000 pixels right of
// its origin, as it places the first picture.
inline constexpr int32_t kSlideImageOffsetTwips = 100000;

} // namespace sc
