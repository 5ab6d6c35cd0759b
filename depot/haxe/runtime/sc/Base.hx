// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * The wrapper of an object's picture ("scbase"). Its label
 * "t,rx,ry,rz,sx,sy,..." carries the object's turn and scale: with t = 1
 * the wrapper turns by rz degrees and scales by sx and sy (millionths); the
 * X and Y turns foreshorten it. Object kinds may add fields after these.
 *
 * The label is read in the constructor, so the first frame already shows
 * the object turned; it uses native operations only, since objects of the
 * first frame are made before the runtime starts.
 */
@:native("scbase")
class Base extends MovieClip {
	public function new() {
		super();
		var f = Labels.of(this).split(",");
		if (f[0] != "1")
			return;
		var rx:Float = untyped __global__["parseFloat"](f[1]);
		var ry:Float = untyped __global__["parseFloat"](f[2]);
		var rz:Float = untyped __global__["parseFloat"](f[3]);
		var sx:Float = untyped __global__["parseFloat"](f[4]);
		var sy:Float = untyped __global__["parseFloat"](f[5]);
		if (sx != sx)
			sx = 1000000;
		if (sy != sy)
			sy = 1000000;
		rotation = rz == rz ? rz : 0;
		scaleX = sx / 1000000 * (ry == ry ? Math.cos(ry * Math.PI / 180) : 1);
		scaleY = sy / 1000000 * (rx == rx ? Math.cos(rx * Math.PI / 180) : 1);
	}
}
