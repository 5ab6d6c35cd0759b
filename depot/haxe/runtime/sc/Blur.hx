// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * A blur area ("scblur") on the sprite that follows the recorded screen.
 * Its label "left,top,width,height,radius," names the rectangle in
 * recording pixels and the strength. The recorded pictures under it already
 * come blurred from the movie build, so the marker itself draws nothing and
 * takes no mouse events; it keeps the values for the player's use.
 */
@:native("scblur")
class Blur extends MovieClip {
	public var areaLeft:Int;
	public var areaTop:Int;
	public var areaWidth:Int;
	public var areaHeight:Int;
	public var radius:Int;

	public function new() {
		super();
		var f = Labels.of(this).split(",");
		areaLeft = Labels.int(f[0], 0);
		areaTop = Labels.int(f[1], 0);
		areaWidth = Labels.int(f[2], 0);
		areaHeight = Labels.int(f[3], 0);
		radius = Labels.int(f[4], 0);
		mouseEnabled = false;
		mouseChildren = false;
	}
}
