// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event;

/**
 * A click of the recorded cursor ("scmouseclick"). Its label
 * "colour,size,mute$sc$" gives the colour as a signed ARGB number, the size
 * of the effect in pixels and 1 for a silent click. It shows a ring that
 * grows to the size and fades out in 12 frames, and plays the movie's click
 * sound unless silent.
 */
@:native("scmouseclick")
class MouseClick extends MovieClip {
	static inline var FRAMES = 12;

	var age:Int;
	var color:Int;
	var size:Float;

	public function new() {
		super();
		age = -1;
		addEventListener(Event.EXIT_FRAME, onFrame);
	}

	function onFrame(_):Void {
		if (age < 0) {
			var f = Labels.of(this).split(Labels.BLOCK_END)[0].split(",");
			color = Labels.int(f[0], -65536) & 0xFFFFFF;
			size = Labels.float(f[1], 32);
			if (size <= 0)
				size = 32;
			var movie = MovieBase.current;
			if (f[2] != "1" && movie != null && movie.playing)
				ClickSound.click();
		}
		age++;
		var g = graphics;
		g.clear();
		if (age >= FRAMES) {
			removeEventListener(Event.EXIT_FRAME, onFrame);
			return;
		}
		var t = age / FRAMES;
		var r = size / 2 * (0.3 + 0.7 * t);
		g.lineStyle(3, color, 1 - t);
		g.beginFill(color, 0.35 * (1 - t));
		g.drawCircle(0, 0, r);
		g.endFill();
	}
}
