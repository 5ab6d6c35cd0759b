// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event as FlashEvent;
import flash.events.FocusEvent;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.text.TextField;

/**
 * An edit box ("scedit"). Label "case$p$check$p$key$p$n$p$" then the n
 * accepted answers, each followed by "$p$", the object's turn and scale
 * fields, own id, twin id and an empty field. The twin that follows the
 * object holds the text field "edit" and the skin "back" (frames 2..5 fade
 * the focus picture in, 6..10 out). The key (13 Enter, 9 Tab) checks the
 * typed text: an accepted answer fires event 1, a wrong one event 2 once
 * its attempts are used up (the field is emptied for the next try); with
 * check as you type an accepted answer passes as soon as it is typed. The
 * pointer entering the field fires event 3. After a pass the box takes no
 * more answers.
 */
@:native("scedit")
class Edit extends Interactive {
	public var edit:TextField;
	public var back:MovieClip;

	var caseSensitive:Bool;
	var checkAsYouType:Bool;
	var key:Int;
	var answers:Array<String>;
	var failures:Int;
	var done:Bool;

	public function new() {
		super();
		var f = Labels.of(this).split(Labels.FIELD);
		// The label ends with "own$p$twin$p$$sc$".
		if (f.length > 0 && f[f.length - 1].indexOf(Labels.BLOCK_END) == 0)
			f.pop();
		caseSensitive = f[0] == "1";
		checkAsYouType = f[1] == "1";
		key = Labels.int(f[2], 13);
		var n = Labels.int(f[3], 0);
		answers = [];
		var i = 0;
		while (i < n && 4 + i < f.length) {
			answers.push(f[4 + i]);
			i++;
		}
		readIds(f);
		failures = 0;
		done = false;
		trySetup();
	}

	override function setup():Bool {
		// The twin without the field only shows the events' children.
		if (edit == null)
			return false;
		edit.addEventListener(KeyboardEvent.KEY_DOWN, onKey);
		edit.addEventListener(FlashEvent.CHANGE, onChange);
		edit.addEventListener(FocusEvent.FOCUS_IN, onFocusIn);
		edit.addEventListener(FocusEvent.FOCUS_OUT, onFocusOut);
		edit.addEventListener(FocusEvent.KEY_FOCUS_CHANGE, onKeyFocusChange);
		edit.addEventListener(MouseEvent.ROLL_OVER, onRollOver);
		if (back != null) {
			back.gotoAndStop(1);
			var skin = back;
			untyped skin.addFrameScript(4, function() skin.stop(), 9, function() skin.stop());
		}
		return true;
	}

	function accepted(text:String):Bool {
		var typed = caseSensitive ? text : text.toLowerCase();
		for (a in answers)
			if (typed == (caseSensitive ? a : a.toLowerCase()))
				return true;
		return false;
	}

	function onKey(e:KeyboardEvent):Void {
		if (done || Std.int(e.keyCode) != key)
			return;
		if (accepted(edit.text))
			pass();
		else
			wrong();
	}

	function onChange(_):Void {
		if (!done && checkAsYouType && accepted(edit.text))
			pass();
	}

	function pass():Void {
		done = true;
		fireEvent(0);
	}

	function wrong():Void {
		edit.text = "";
		var error = eventAt(1);
		failures++;
		if (error == null || failures < error.attempts)
			return;
		failures = 0;
		fireEvent(1);
	}

	// Tab ends the entry instead of moving the focus when it is the key.
	function onKeyFocusChange(e:FocusEvent):Void {
		if (key == 9)
			e.preventDefault();
	}

	function onFocusIn(_):Void {
		if (back != null)
			back.gotoAndPlay(2);
	}

	function onFocusOut(_):Void {
		if (back != null)
			back.gotoAndPlay(6);
	}

	function onRollOver(_):Void {
		if (!done)
			fireEvent(2);
	}
}
