// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sc {

class FDTSprite;
class TKKeyStrokesCollection;
class TKMovie;
class TKMovieBuildState;
class TKSlide;
struct TKFrameExportState;

// A zoom area's "Cover" option as the scene's movie output needs it: every
// zoom area that covers the recording takes one depth of the scene sprite
// above the pictures. Zoom areas implement it.
class TKSwfZoomCover {
public:
    virtual ~TKSwfZoomCover() = default;
    virtual bool coversRecording() const = 0;
};

// The movie output of a scene's key strokes, supplied by the key-stroke
// code: their picture patches and key clicks written frame by frame into
// the scene sprite, sharing the "slideimg" depth with the recorded pictures.
class TKKeyStrokesSwf {
public:
    virtual ~TKKeyStrokesSwf() = default;
    virtual void buildFramePlans(TKKeyStrokesCollection& keystrokes, int32_t frameCount) = 0;
    // Sets pictureChanged when it shows a new picture (moving state's depth
    // and character as the frame store export does).
    virtual void writeSwfFrame(TKKeyStrokesCollection& keystrokes, TKMovie& movie, int frameIndex,
                               bool& pictureChanged, TKFrameExportState& state,
                               FDTSprite& sceneSprite) = 0;
};
// The writer scenes use (none: key strokes add nothing to the movie).
void setKeyStrokesSwf(std::shared_ptr<TKKeyStrokesSwf> writer);

// Picture patches of all key strokes of a scene.
int keyStrokeImageCount(const TKKeyStrokesCollection& keystrokes);

// Writes the scene as frame "F" + sceneIndex of the movie's main timeline:
// one sprite bound to "scslide" that plays the scene's transition, recorded
// pictures, key strokes, objects, cursor and sound, with the labels the
// movie's code reads. length is the scene's length (calcLength), baseFrame
// the movie frames before it (the earlier scenes' lengths and transition
// frames, see sceneTransitionFrames); the progress bar moves from
// progressFrom to progressTo.
//
// The scene fills its own sound mixer. It reads and updates the build
// state: the picture and sprite of the scene written before it, that
// scene's main-timeline depth and the cursor it left, and keeps its
// encoded first picture for later builds. False when the progress window
// was cancelled: the sprite then ends early, and the caller drops the movie.
bool buildSwfSprite(TKSlide& slide, TKMovie& movie, TKMovieBuildState& build, int sceneIndex,
                    int32_t length, int32_t baseFrame, int progressFrom, int progressTo);

// About how many characters the scene adds to a movie when a change of its
// recorded pictures is written as at most `pictureParts` pictures: the
// pictures counted exactly from the frame store (before any that come back
// share theirs), the first picture, cursor, key strokes and objects at a
// generous guess. The movie build checks the SWF's limit with it before it
// writes anything.
int64_t estimateSceneCharacters(TKSlide& slide, int pictureParts);

// The first picture of scene `sceneNumber` changed: the scenes whose
// patches were made against it make them again at the next build.
void invalidateSceneExportCaches(const std::vector<TKSlide*>& scenes, uint16_t sceneNumber);

} // namespace sc
