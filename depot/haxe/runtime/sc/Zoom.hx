// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.DisplayObject;
import flash.display.MovieClip;
import flash.events.Event;
import flash.filters.GlowFilter;
import flash.geom.Matrix;
import flash.geom.Rectangle;

/**
 * The framed picture of a zoom area ("sczoom"). Label: the six turn and
 * scale fields of "scbase", then "border width,border colour,glow,glow
 * colour," and "1,source left,source top," for a live zoom area or "0,".
 * The picture (depth 1) is the source cut out of the recording, centred on
 * the origin and placed at the object's scale; this class draws the border
 * and the glow around it. A live
 * zoom area copies its source out of the scene's recorded picture
 * ("slideimg") every frame, so it shows the recording as it plays.
 */
@:native("sczoom")
class Zoom extends MovieClip {
	var borderWidth:Int;
	var borderColor:Int;
	var glow:Bool;
	var glowColor:Int;
	var live:Bool;
	var sourceX:Float;
	var sourceY:Float;
	var framed:Bool;
	var copy:BitmapData;
	var shownCopy:Bitmap;

	public function new() {
		super();
		var f = Labels.of(this).split(",");
		// The picture is placed at the object's scale already; only the turn
		// is this sprite's.
		if (f[0] == "1") {
			var rz:Float = untyped __global__["parseFloat"](f[3]);
			rotation = rz == rz ? rz : 0;
		}
		borderWidth = Labels.int(f[6], 0);
		borderColor = Labels.int(f[7], 0);
		glow = f[8] == "1";
		glowColor = Labels.int(f[9], 0xFFFFFF);
		live = f[10] == "1";
		sourceX = Labels.int(f[11], 0);
		sourceY = Labels.int(f[12], 0);
		framed = false;
		addEventListener(Event.ENTER_FRAME, onFrame);
	}

	function picture():DisplayObject {
		for (i in 0...numChildren) {
			var c = getChildAt(i);
			if (!Std.isOfType(c, MovieClip) && c != shownCopy)
				return c;
		}
		return null;
	}

	function onFrame(_):Void {
		var p = picture();
		if (p == null)
			return;
		var r = p.getBounds(this);
		if (!framed) {
			framed = true;
			drawFrame(r);
		}
		if (live)
			copyLive(r);
	}

	function drawFrame(r:Rectangle):Void {
		var g = graphics;
		g.clear();
		if (borderWidth > 0) {
			var b = borderWidth;
			// Two rectangles of one fill: the inner one is left out.
			g.beginFill(borderColor, 1);
			g.drawRect(r.x - b, r.y - b, r.width + 2 * b, r.height + 2 * b);
			g.drawRect(r.x, r.y, r.width, r.height);
			g.endFill();
		}
		if (glow)
			filters = [new GlowFilter(glowColor, 1, 12, 12, 2, 2)];
	}

	/** The scene sprite this zoom area is on, or null. */
	function scene():Slide {
		var p = parent;
		while (p != null) {
			if (Std.isOfType(p, Slide))
				return cast p;
			p = p.parent;
		}
		return null;
	}

	function copyLive(r:Rectangle):Void {
		var s = scene();
		if (s == null || s.slideimg == null)
			return;
		var w = Std.int(r.width), h = Std.int(r.height);
		if (w <= 0 || h <= 0)
			return;
		if (copy == null) {
			copy = new BitmapData(w, h, false, 0);
			shownCopy = new Bitmap(copy);
			shownCopy.x = r.x;
			shownCopy.y = r.y;
			addChild(shownCopy);
		}
		// slideimg shows the picture from its top-left corner.
		var m = new Matrix();
		var placed = s.slideimg.getBounds(s.slideimg);
		m.translate(-placed.x - sourceX, -placed.y - sourceY);
		copy.draw(s.slideimg, m, null, null, new Rectangle(0, 0, w, h));
	}
}
