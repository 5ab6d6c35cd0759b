// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/** The play button ("scplaybtn") over the first-scene picture: the movie starts when it is clicked. */
@:native("scplaybtn")
class PlayButton extends MovieClip implements Prelude {
	public function new() {
		super();
	}

	public function begin(movie:MovieBase):Void {
		var started = false;
		Ui.onClick(this, function() {
			if (!started) {
				started = true;
				movie.preludeDone();
			}
		});
	}
}
