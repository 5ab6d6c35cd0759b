// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * The cursor sprite of a scene ("scslidecursor", instance "slidecursor"):
 * one frame per scene frame, kept in step with its scene by Slide, which
 * also gives it the placement of the scene picture.
 */
@:native("scslidecursor")
class SlideCursor extends MovieClip {
	public function new() {
		super();
	}
}
