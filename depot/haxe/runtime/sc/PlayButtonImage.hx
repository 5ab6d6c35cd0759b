// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/** The first-scene picture under the play button ("scplaybtnimg"); it only shows. */
@:native("scplaybtnimg")
class PlayButtonImage extends MovieClip {
	public function new() {
		super();
	}
}
