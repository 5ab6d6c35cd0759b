// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.MouseEvent;

/**
 * The information panel of the player bar ("scinfo", instance "info"),
 * hidden until the bar's information button shows it. The skin is the
 * panel's picture with a named child "closebtn"; this class writes the
 * author, company, e-mail address and web site on it (the last two open
 * their link) and centres it in the movie.
 *
 * Label: author$p$company$p$email$p$website$p$width$p$height$p$.
 */
@:native("scinfo")
class Info extends MovieClip implements MovieSprite {
	public var closebtn:MovieClip;

	public var lines(default, null):Array<String>;

	var attached:Bool;

	public function new() {
		super();
		attached = false;
		lines = [];
	}

	public function attach(movie:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		visible = false;
		var f = Labels.of(this).split(Labels.FIELD);
		lines = [for (i in 0...4) Labels.decode(f[i])];
		var w = Labels.float(f[4], movie.data.width), h = Labels.float(f[5], movie.data.height);
		var b = getBounds(this);
		var panelWidth = b.width > 0 ? b.width : 300.0;
		var top = 16.0;
		for (i in 0...4) {
			var text = lines[i];
			if (text == "")
				continue;
			var t = Ui.text(text, 12, i >= 2 ? 0x1F5FBF : 0x202020, null, i == 0);
			t.x = b.x + 16;
			t.y = b.y + top;
			if (t.width > panelWidth - 32) {
				t.autoSize = flash.text.TextFieldAutoSize.NONE;
				t.width = panelWidth - 32;
			}
			top += t.height + 4;
			addChild(t);
			if (i == 2)
				link(t, function() Url.mail(text));
			else if (i == 3 && Url.isSafe(text))
				link(t, function() Url.open(text, "_blank"));
		}
		x = Math.round((w - b.width) / 2 - b.x);
		y = Math.round((h - b.height) / 2 - b.y);
		Ui.onClick(closebtn, function() visible = false);
	}

	static function link(t:flash.text.TextField, f:Void->Void):Void {
		t.mouseEnabled = true;
		t.addEventListener(MouseEvent.CLICK, function(_) f());
	}
}
