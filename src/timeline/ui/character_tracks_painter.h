// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/scene_timeline.h"

#include <QImage>
#include <QRect>

namespace sc {

class TKTimeline;

// The four rows of a scene's 3-D character under the transformation track:
// eyes, head, speech (waveforms) and body animations, with the holds of
// poses left in place and the span a direction tab would fill.
enum TKCharacterTrack { kTrackEyes = 0, kTrackHead = 1, kTrackSpeech = 2, kTrackAnimations = 3 };

// Top and bottom (inclusive) of a track's bars in body pixels before the
// vertical scroll.
int characterRowTop(const TKTimeline& t, int track);
int characterRowBottom(const TKTimeline& t, int track);
// An item from frame a to frame b: x from a x zoom to b x zoom, shifted by
// the first visible frame when scrolled; y always less the vertical scroll.
QRect characterItemRect(const TKTimeline& t, int track, int32_t start, int32_t end, bool scrolled);
// The pending span of a track; empty when none is pending.
QRect characterSpanRect(const TKTimeline& t, int track);
// The glyph of an animation bar: 20 turn, 21 walk left, 22 walk right, 23
// action, 24 point, 25 pose, 26 idle; 18 eyes and 19 head.
int characterGlyph(int track, const TKTimelineCharacter::Bar& bar);
const QImage& characterGlyphImage(int index);

// Paints the rows into the body (only while the character is shown).
void paintCharacterTracks(QImage& body, const TKTimeline& t);

} // namespace sc
