// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/cursor_swf.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

namespace sc {

class TKProgressSink;
class TKSlide;

// Where the cursor of a written scene was left, for the scene after it.
struct TKCursorHandOver {
    bool valid = false;
    uint16_t pointerDepth = 0;
    uint16_t pointerId = 0;
    // The last point of the last motion, less its picture's hot spot.
    int32_t x = 0;
    int32_t y = 0;
    // The click at the scene's last frame, when it ends with one.
    bool hasClick = false;
    int32_t clickSize = 0;
    TColor clickColor;
    int32_t clickX = 0;
    int32_t clickY = 0;

    void clear() { *this = TKCursorHandOver(); }
};

// The state of one movie build that passes from scene to scene. The movie
// build owns it: it fills the options and the scene list, calls reset()
// before the first scene, and hands it to every scene it writes, in movie
// order. Nothing in it outlives the movie it was made for.
class TKMovieBuildState {
public:
    TKMovieBuildState() = default;
    TKMovieBuildState(const TKMovieBuildState&) = delete;
    TKMovieBuildState& operator=(const TKMovieBuildState&) = delete;

    // --- set by the movie build ---
    // The project's scene list, excluded scenes included: Go To Scene
    // targets are positions in it.
    std::vector<TKSlide*> scenes;
    // Pictures as JPEG ("JPEG compression"), else reduced to 256 colours.
    bool jpegPictures = false;
    // Most pictures one change of a recorded picture is written as: fewer
    // keep the movie's characters within the SWF's 65,535.
    int pictureParts = 4;
    bool grayscale = false;
    // A preview that plays while narration is recorded: no sound stream,
    // no stop for Stop marks and speech pauses, silent click effects.
    bool recordingPreview = false;
    // The progress window (null: none); the scene moves its bar and
    // stops early when it is cancelled.
    TKProgressSink* progress = nullptr;

    // --- the build's caches ---
    TKCursorList& cursorList() { return m_cursorList; }

    // --- left by the scene written last ---
    // Its first picture and the sprite that shows it.
    QImage previousFirstPicture;
    uint16_t previousSlideImageId = 0;
    // Its number (-1 before the first scene).
    int32_t previousSceneNumber = -1;
    // Main-timeline depth of its scene sprite (0: none).
    uint16_t previousSceneDepth = 0;
    TKCursorHandOver cursorHandOver;

    // --- the scene being written (valid while it writes its sprite) ---
    TKSlide* scene = nullptr;
    // Movie frame before the scene's first frame, and its transition frames.
    int32_t sceneBaseFrame = 0;
    int32_t sceneTransitionFrames = 0;
    int32_t sceneLength = 0;
    // The scene's cursor, for zoom areas that copy it into their clips.
    TKCursorSwf* sceneCursor = nullptr;

    // A new movie: forgets the previous scene and every pointer sprite and
    // highlight of an earlier movie.
    void reset() {
        m_cursorList.clear();
        previousFirstPicture = QImage();
        previousSlideImageId = 0;
        previousSceneNumber = -1;
        previousSceneDepth = 0;
        cursorHandOver.clear();
        scene = nullptr;
        sceneBaseFrame = 0;
        sceneTransitionFrames = 0;
        sceneLength = 0;
        sceneCursor = nullptr;
    }

private:
    TKCursorList m_cursorList;
};

} // namespace sc
