// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.MovieClip;
import flash.events.MouseEvent;

/**
 * A click zone ("scclickzone"). Label "hand$p$kind$p$" then the object's
 * turn and scale fields, own id and twin id. The filled "czsuccess" takes
 * the click inside the zone (kind 0 click, 1 double click, 2 right click)
 * and fires event 1; "czerror", present when the failure event is used,
 * takes the clicks outside and fires event 2 once its attempts are used
 * up; the pointer entering the zone fires event 3. After a success the
 * zone takes no more clicks.
 */
@:native("scclickzone")
class ClickZone extends Interactive {
	public var czerror:MovieClip;
	public var czshape:DisplayObject;
	public var czsuccess:MovieClip;

	var hand:Bool;
	var clickKind:Int;
	var failures:Int;
	var done:Bool;

	public function new() {
		super();
		var f = Labels.of(this).split(Labels.FIELD);
		hand = f[0] == "1";
		clickKind = Labels.int(f[1], 0);
		readIds(f);
		failures = 0;
		done = false;
		trySetup();
	}

	override function setup():Bool {
		var inside = czsuccess;
		if (inside == null)
			return false;
		// The empty stand-in of the twin takes nothing.
		if (inside.numChildren > 0) {
			inside.buttonMode = hand;
			inside.useHandCursor = hand;
			listen(inside, onInside);
			inside.addEventListener(MouseEvent.ROLL_OVER, onRollOver);
		}
		if (czerror != null)
			listen(czerror, onOutside);
		return true;
	}

	function listen(target:MovieClip, handler:MouseEvent->Void):Void {
		switch (clickKind) {
			case 1:
				target.doubleClickEnabled = true;
				target.mouseChildren = false;
				target.addEventListener(MouseEvent.DOUBLE_CLICK, handler);
			case 2:
				target.addEventListener("rightClick", handler);
			default:
				target.addEventListener(MouseEvent.CLICK, handler);
		}
	}

	function onInside(e:MouseEvent):Void {
		e.stopPropagation();
		if (done)
			return;
		done = true;
		fireEvent(0);
	}

	function onOutside(e:MouseEvent):Void {
		if (done)
			return;
		var failure = eventAt(1);
		failures++;
		if (failure == null || failures < failure.attempts) {
			return;
		}
		failures = 0;
		fireEvent(1);
	}

	function onRollOver(_):Void {
		if (!done)
			fireEvent(2);
	}
}
