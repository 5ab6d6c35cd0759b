// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sc {

class TKSceneTimeline;
class TKSceneTimelineBinding;
class TKTimelineFrame;

// Preview Scene: plays the scene on the editing canvas with its sound, from
// the timeline's playhead to the scene end (or across the time selection),
// as the timeline's Play button does. The scene is bound to the timeline
// first when it is not; a playhead at the scene end starts again from
// frame 1. Calling it while a run plays stops the run. True when a run
// started; false too when the timeline is not the program's timeline
// controller (the main window's stand-in, before the timeline panel is
// installed).
bool previewSceneOnCanvas(TKSceneTimeline& timeline, TKSceneTimelineBinding& scene);
// The same on the timeline of a timeline view.
bool previewSceneOnCanvas(TKTimelineFrame& frame, TKSceneTimelineBinding& scene);

} // namespace sc
