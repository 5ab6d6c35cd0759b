// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sc {

class TKSlide;
class TProgramSettings;
class TTextTemplate;
struct TTSEnvironment;

// Generators that work from a scene's recorded cursor motions. The caller
// refreshes the views and marks the project modified.

// Zoom and pan key points whose view follows the cursor; sets the scene's
// border switch. False (nothing done) on a blank scene.
bool autoZoomScene(TKSlide& slide, const TProgramSettings& settings);

// Key points whose X and Y rotations lean the scene towards the cursor;
// sets the reflection switch. False on a blank scene.
bool autoRotateScene(TKSlide& slide, const TProgramSettings& settings);

// Rebuilds the tracks of the scene's character from the recorded clicks:
// a walk next to each clicked control, the head turned to it and back, the
// mimic of the control's role and the spoken action text (from `templates`;
// without templates only the walks are made). False when the scene has no
// character.
bool autoAnimateCharacter(TKSlide& slide, const TProgramSettings& settings,
                          const TTextTemplate* templates, const TTSEnvironment& env);

} // namespace sc
