// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.media.Sound;

/** The movie's click sound ("scclicksound"), bound to the sound the build defines. */
@:native("scclicksound")
class ClickSound extends Sound {
	public function new() {
		super();
	}

	/** Plays the click; a movie without the sound stays silent. */
	public static function click():Void {
		try {
			var s = new ClickSound();
			if (s.length > 0)
				s.play();
		} catch (e:Dynamic) {}
	}
}
