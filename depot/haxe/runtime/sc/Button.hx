// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.SimpleButton;
import flash.events.MouseEvent;

/**
 * A button object ("scbutton"). Label "t,rx,ry,rz,sx,sy,own,twin". The twin
 * that holds the real "btn" (the other one has a 1 x 1 stand-in) fires
 * event 1 on a press and event 3, when written, on roll-over.
 */
@:native("scbutton")
class Button extends Interactive {
	public var btn:SimpleButton;

	public function new() {
		super();
		readIds(Labels.of(this).split(","));
		trySetup();
	}

	override function setup():Bool {
		if (btn == null)
			return false;
		if (btn.width > 1) {
			btn.addEventListener(MouseEvent.CLICK, onPress);
			btn.addEventListener(MouseEvent.ROLL_OVER, onRollOver);
		}
		return true;
	}

	function onPress(_):Void {
		fireEvent(0);
	}

	function onRollOver(_):Void {
		// Event 3 is the second event sprite, present only when it is used.
		if (Event.childrenOf(this).length > 1)
			fireEvent(1);
	}
}
