// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * The transition sprite of a scene ("sctransition", instance "tr"): its
 * label "name$p$length$p$$sc$" names the transition that the movie plays
 * into the scene (see TransitionPlayer); the sprite itself shows nothing.
 */
@:native("sctransition")
class SceneTransition extends MovieClip {
	public function new() {
		super();
	}
}
