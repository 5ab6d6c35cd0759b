// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * The replay button ("screplaybtn"), on the movie's closing frame: centred
 * in the movie area of its label "width,height,$sc$"; a click plays the
 * movie again.
 */
@:native("screplaybtn")
class ReplayButton extends MovieClip implements MovieSprite {
	var attached:Bool;

	public function new() {
		super();
		attached = false;
	}

	public function attach(movie:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		var f = Labels.of(this).split(Labels.BLOCK_END)[0].split(",");
		var w = Labels.float(f[0], movie.data.width), h = Labels.float(f[1], movie.data.height);
		var b = getBounds(this);
		x = Math.round((w - b.width) / 2 - b.x);
		y = Math.round((h - b.height) / 2 - b.y);
		Ui.onClick(this, function() movie.replay());
	}
}
