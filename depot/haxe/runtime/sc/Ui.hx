// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.InteractiveObject;
import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFieldType;
import flash.text.TextFormat;

/** Small helpers for the runtime's controls: texts in the player's device font and clickable parts. */
class Ui {
	public static inline var FONT = "_sans";

	public static function text(content:String, size:Float, color:Int, ?font:String, bold:Bool = false):TextField {
		var t = new TextField();
		t.defaultTextFormat = new TextFormat(font == null || font == "" ? FONT : font, size, color, bold);
		t.autoSize = TextFieldAutoSize.LEFT;
		t.selectable = false;
		t.mouseEnabled = false;
		t.text = content == null ? "" : content;
		return t;
	}

	/** A one-line input box of the given size. */
	public static function input(width:Float, height:Float, password:Bool):TextField {
		var t = new TextField();
		t.defaultTextFormat = new TextFormat(FONT, Math.max(10, Math.round(height * 0.6)), 0x000000);
		t.type = TextFieldType.INPUT;
		t.border = true;
		t.borderColor = 0x7F7F7F;
		t.background = true;
		t.backgroundColor = 0xFFFFFF;
		t.displayAsPassword = password;
		t.width = width;
		t.height = height;
		return t;
	}

	/** Makes a part clickable; a missing part is left alone. */
	public static function onClick(part:DisplayObject, f:Void->Void):Void {
		if (part == null)
			return;
		if (Std.isOfType(part, Sprite)) {
			var s:Sprite = cast part;
			s.buttonMode = true;
			s.useHandCursor = true;
			s.mouseChildren = false;
		}
		if (Std.isOfType(part, InteractiveObject))
			cast(part, InteractiveObject).mouseEnabled = true;
		part.addEventListener(MouseEvent.CLICK, function(e:MouseEvent) {
			e.stopPropagation();
			try {
				f();
			} catch (err:Dynamic) {
				Log.warn("click failed: " + err);
			}
		});
	}
}
