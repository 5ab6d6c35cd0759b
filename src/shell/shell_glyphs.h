// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <vector>

namespace sc {

// The pictures of the main window, drawn in code (20 x 20 glyphs for the
// tool strip, by button tag).

// 0 preview movie, 1 export options, 2 export, 3 share, 4 insert scenes.
std::vector<QImage> movieTaskGlyphs();
// 0 thumbnail view, 1 previous scene, 2 next scene, 3 preview scene.
std::vector<QImage> sceneTaskGlyphs();
// By tool tag 0..15: balloon, note, text, animated text, rectangle,
// ellipse, image, cursor, edit zone, button, click zone, animation, video,
// zoom area, blur area, hotkey.
std::vector<QImage> toolGlyphs();
// Automatic keyframing: 0 off, 1 on, 2 recording.
std::vector<QImage> automaticKeyPictures();
// The hint bar's help and close buttons (white on the dark bar).
QImage helpGlyph();
QImage closeGlyph();

} // namespace sc
