// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.events.Event;
import flash.events.MouseEvent;

/**
 * The continue button of a balloon or note ("sccontinuebtn"), placed at the
 * object's pause frame: its scene stops there until the viewer clicks it.
 * The label is the wrapper's "t,rx,ry,rz,sx,sy," followed by
 * "attached,height,side": 1 for a button on the object (turned and scaled
 * as the object), or 0 for a band across the movie of that height, above
 * (side 0) or below (side 1) the stage. A band shows its roll-over fill
 * (its second child) while the pointer is over it.
 */
@:native("sccontinuebtn")
class ContinueButton extends Base {
	var scene:Slide;
	var rollover:DisplayObject;

	public function new() {
		super();
		var f = Labels.of(this).split(",");
		buttonMode = true;
		useHandCursor = true;
		mouseChildren = false;
		if (f.length > 6 && f[6] == "0" && numChildren > 1) {
			rollover = getChildAt(1);
			rollover.visible = false;
			addEventListener(MouseEvent.ROLL_OVER, function(_) rollover.visible = true);
			addEventListener(MouseEvent.ROLL_OUT, function(_) rollover.visible = false);
		}
		addEventListener(MouseEvent.CLICK, onClick);
		addEventListener(Event.ADDED_TO_STAGE, onAdded);
	}

	function onAdded(_):Void {
		var p:DisplayObject = parent;
		while (p != null && !Std.isOfType(p, Slide))
			p = p.parent;
		scene = cast p;
		if (scene != null)
			scene.waitForClick();
	}

	function onClick(_):Void {
		visible = false;
		if (scene != null)
			scene.resume();
	}
}
