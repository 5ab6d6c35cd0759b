// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event;

/**
 * The preloader ("scpreloader"), on a prelude frame of its own: holds the
 * movie until the given share of the file has loaded. The skin brings a
 * "fill" part (stretched with the progress) over a "track"; a custom
 * picture, when the author gave one, is already in the sprite.
 *
 * Label: "width,height,percent,y|n," (y: the sprite holds a custom picture,
 * which then stays where the build placed it).
 */
@:native("scpreloader")
class Preloader extends MovieClip implements Prelude {
	public var track:MovieClip;
	public var fill:MovieClip;

	var movie:MovieBase;
	var percent:Float;
	var fillWidth:Float;

	public function new() {
		super();
	}

	public function begin(m:MovieBase):Void {
		movie = m;
		var f = Labels.of(this).split(",");
		var w = Labels.float(f[0], m.data.width), h = Labels.float(f[1], m.data.height);
		percent = Labels.float(f[2], 100);
		if (percent <= 0 || percent > 100)
			percent = 100;
		if (f[3] != "y") {
			var b = getBounds(this);
			x = Math.round((w - b.width) / 2 - b.x);
			y = Math.round((h - b.height) / 2 - b.y);
		}
		fillWidth = fill != null ? fill.width : 0;
		addEventListener(Event.ENTER_FRAME, check);
		check(null);
	}

	function check(_):Void {
		if (movie == null)
			return;
		var info = movie.loaderInfo;
		var loaded = info == null || info.bytesTotal <= 0 ? 100.0 : info.bytesLoaded * 100.0 / info.bytesTotal;
		if (fill != null)
			fill.width = Math.max(0.5, fillWidth * Math.min(1, loaded / percent));
		if (loaded >= percent) {
			removeEventListener(Event.ENTER_FRAME, check);
			var m = movie;
			movie = null;
			m.preludeDone();
		}
	}
}
