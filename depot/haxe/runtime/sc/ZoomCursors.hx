// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event;

/**
 * The pointer inside a live zoom area ("sczoomcursors"): one frame per
 * frame of the zoom area's life, label "zoom area number,". It keeps in
 * step with its scene, which may pause or jump while it is shown.
 */
@:native("sczoomcursors")
class ZoomCursors extends MovieClip {
	var firstSceneFrame:Int;

	public function new() {
		super();
		firstSceneFrame = -1;
		stop();
		addEventListener(Event.ENTER_FRAME, onFrame);
	}

	function onFrame(_):Void {
		var p = parent;
		while (p != null && !Std.isOfType(p, Slide))
			p = p.parent;
		if (p == null)
			return;
		var scene:Slide = cast p;
		if (firstSceneFrame < 0)
			firstSceneFrame = scene.currentFrame;
		var f = scene.currentFrame - firstSceneFrame + 1;
		if (f >= 1 && f <= totalFrames && f != currentFrame)
			gotoAndStop(f);
	}
}
