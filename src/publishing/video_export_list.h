// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/scene_position.h"
#include "model/scene_sounds.h"
#include "platform/error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKProgressSink;
class TKProject;
class TKSlide;

// One included scene of a video export, in scene order.
struct TKSlideExport {
    int32_t frameCount = 0;
    TKSlide* slide = nullptr;
    // The scene's playhead before the export, put back after it.
    TKScenePosition position;
    // Where the picture is held while a sound outlasts a pause: the frame of
    // the scene and the frames still to repeat (counted down as delivered).
    TKScenePauseList holds;
    uint16_t transitionStep = 0;
    uint16_t transitionLength = 0;
    std::string transitionName;
};

// The scenes of one video export and the frames they make: every scene's
// frames, its transition and its holds. Building it saves every scene's
// playhead; restorePositions puts them back.
struct TKVideoExportList {
    std::vector<TKSlideExport> records;
    uint32_t totalFrames = 0;

    void restorePositions();
};

// Fills the list with the project's included scenes. Without noAudio also
// writes the soundtrack (the working folder's "_tmp.wav") from the scenes'
// sounds, the click and key-click sounds and the movie's background sound,
// and takes the holds its tails need. An error when the soundtrack cannot
// be written; the list is complete even then.
Status buildSlideExportList(TKProject& project, bool noAudio, TKVideoExportList& list,
                            TKProgressSink* progress = nullptr);

} // namespace sc
