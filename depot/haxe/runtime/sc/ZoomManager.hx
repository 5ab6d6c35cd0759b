// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event;

/**
 * The zoom motion of a zoom area on the screen ("sczoommanager"). Label,
 * every value followed by ",": zoom in (1/0), zoom out (1/0), the scene
 * frames of the zoom-in and zoom-out motion (first, last; 0,0 for none),
 * the object's centre x 1000 (x, y), then for the start and for the end
 * frame nine values of the scene's view there, each x 1000: the source
 * centre's offset from the view centre (x, y), the view's turns (x, y, z),
 * its zoom, its opacity (0..1) and its offset (x, y).
 *
 * During the zoom in the picture flies from the place of its source on the
 * recording to its own place, growing from the source's size; the zoom out
 * sends it back.
 */
@:native("sczoommanager")
class ZoomManager extends MovieClip {
	var zoomIn:Bool;
	var zoomOut:Bool;
	var inFirst:Int;
	var inLast:Int;
	var outFirst:Int;
	var outLast:Int;
	var startView:Array<Float>;
	var endView:Array<Float>;
	var centreX:Float;
	var centreY:Float;
	var objectScale:Float;

	public function new() {
		super();
		var f = Labels.of(this).split(",");
		zoomIn = f[0] == "1";
		zoomOut = f[1] == "1";
		inFirst = Labels.int(f[2], 0);
		inLast = Labels.int(f[3], 0);
		outFirst = Labels.int(f[4], 0);
		outLast = Labels.int(f[5], 0);
		startView = [];
		endView = [];
		for (i in 0...9) {
			startView.push(Labels.int(f[8 + i], 0) / 1000);
			endView.push(Labels.int(f[17 + i], 0) / 1000);
		}
		centreX = Labels.int(f[6], 0) / 1000;
		centreY = Labels.int(f[7], 0) / 1000;
		objectScale = -1;
		addEventListener(Event.ENTER_FRAME, onFrame);
	}

	function sceneFrame():Int {
		var p = parent;
		while (p != null) {
			if (Std.isOfType(p, Slide))
				return (cast p : Slide).currentFrame;
			p = p.parent;
		}
		return -1;
	}

	/** The place of the source relative to the object: x, y and scale. */
	function sourcePlace(view:Array<Float>):Array<Float> {
		var zoom = view[5] != 0 ? view[5] : 1;
		// The view's centre is the frame's centre, from which the object's
		// centre is measured too.
		var x = view[0] * zoom + view[7] - centreX;
		var y = view[1] * zoom + view[8] - centreY;
		return [x, y, objectScale != 0 ? zoom / objectScale : zoom];
	}

	function place(t:Float, view:Array<Float>):Void {
		var s = sourcePlace(view);
		x = s[0] * (1 - t);
		y = s[1] * (1 - t);
		scaleX = scaleY = s[2] + (1 - s[2]) * t;
	}

	function onFrame(_):Void {
		if (objectScale < 0) {
			// The object's scale is in the label of the picture's sprite.
			objectScale = 1;
			if (numChildren > 0 && Std.isOfType(getChildAt(0), MovieClip)) {
				var z = Labels.of(cast getChildAt(0)).split(",");
				objectScale = Labels.int(z[4], 1000000) / 1000000;
			}
		}
		var f = sceneFrame();
		if (f < 0)
			return;
		if (zoomIn && inFirst > 0 && f >= inFirst && f <= inLast) {
			place((f - inFirst + 1) / (inLast - inFirst + 1), startView);
		} else if (zoomOut && outFirst > 0 && f >= outFirst && f <= outLast) {
			place(1 - (f - outFirst + 1) / (outLast - outFirst + 1), endView);
		} else {
			x = 0;
			y = 0;
			scaleX = scaleY = 1;
		}
	}
}
