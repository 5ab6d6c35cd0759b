// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <string>

namespace sc {

class TKProject;

// Paints transition frame `step` (1..length) of a scene transition into
// `destination` (the size of `to`): the picture of the scene that was left
// (`from`) gives way to the arriving scene (`to`) exactly as the movie
// runtime plays it, so that a video and the SWF movie agree. Step k shows
// the transition at k / length; the names are those of the transition
// label ("cross fade", "dissolve", "circular open", "rectangular", "open",
// "inset", "blinds", "push", "stretch", "flip", "newsflash"); any other name
// plays a cross fade. Where neither picture covers the frame (a flip, a
// push) `backdrop` shows, the movie's background.
void renderTransitionFrame(const std::string& name, int length, int step, const QImage& to,
                           const QImage& from, const QImage& backdrop, QImage& destination);

// The project background at the movie size: its colour, its vertical
// gradient (row 0 in the top colour) or its picture stretched over the
// whole frame.
QImage projectBackground(const TKProject& project);

} // namespace sc
