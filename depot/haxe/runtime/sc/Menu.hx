// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.GradientType;
import flash.display.MovieClip;
import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.geom.Matrix;

/** A menu or item: its caption and action (menu codes, see MovieBase.runMenuAction). */
typedef MenuEntry = {
	var caption:String;
	var action:Int;
	var a:String;
	var b:String;
	var items:Array<MenuEntry>;
}

/**
 * The menu bar ("scmenu"). One label per frame: "0$p$0$p$width$p$height$p$";
 * the style "st$p$font$p$size$p$FG$p$BG1$p$BG2$p$spacer$p$subFG$p$subBG$p$
 * subSpacer$p$opacity$p$selFG$p$selBG$p$" (colours as six hex digits
 * RRGGBB); then "m$p$caption$p$action$p$A$p$B$p$" per menu, followed by
 * "s$p$..." per item of it. The bar is drawn at the top of the movie; a
 * menu with items opens a list when clicked, a menu without items runs its
 * action.
 */
@:native("scmenu")
class Menu extends MovieClip implements MovieSprite {
	var attached:Bool;
	var movie:MovieBase;
	var barWidth:Float;
	var barHeight:Float;
	var font:String;
	var size:Float;
	var colors:Array<Int>;
	var opacity:Float;
	var menus:Array<MenuEntry>;
	var list:Sprite;

	public function new() {
		super();
		attached = false;
	}

	public function attach(m:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		movie = m;
		stop();
		read();
		draw();
	}

	function read():Void {
		barWidth = movie.data.width;
		barHeight = 20;
		font = Ui.FONT;
		size = 11;
		colors = [0x000000, 0xF0F0F0, 0xD0D0D0, 0x808080, 0x000000, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x316AC5];
		opacity = 1;
		menus = [];
		var frames = [for (l in currentLabels) l];
		frames.sort(function(a, b) return a.frame - b.frame);
		for (l in frames) {
			var f = l.name.split(Labels.FIELD);
			switch (f[0]) {
				case "0":
					barWidth = Labels.float(f[2], barWidth);
					barHeight = Labels.float(f[3], barHeight);
				case "st":
					if (f[1] != null && f[1] != "")
						font = Labels.decode(f[1]);
					size = Labels.float(f[2], size);
					var at = [3, 4, 5, 6, 7, 8, 9, 11, 12];
					for (i in 0...at.length)
						colors[i] = Labels.color(f[at[i]], colors[i]);
					opacity = Math.max(0.1, Math.min(1, Labels.float(f[10], 100) / 100));
				case "m", "s":
					var e:MenuEntry = {
						caption: Labels.decode(f[1]),
						action: Labels.int(f[2], 0),
						a: Labels.decode(f[3]),
						b: Labels.decode(f[4]),
						items: []
					};
					if (f[0] == "m")
						menus.push(e);
					else if (menus.length > 0)
						menus[menus.length - 1].items.push(e);
			}
		}
	}

	function draw():Void {
		var g = graphics;
		var m = new Matrix();
		m.createGradientBox(barWidth, barHeight, Math.PI / 2, 0, 0);
		g.beginGradientFill(GradientType.LINEAR, [colors[1], colors[2]], [1, 1], [0, 255], m);
		g.drawRect(0, 0, barWidth, barHeight);
		g.endFill();
		var x = 0.0;
		for (menu in menus) {
			var t = Ui.text(menu.caption, size, colors[0], font);
			var button = new Sprite();
			t.x = 10;
			t.y = (barHeight - t.height) / 2;
			button.addChild(t);
			var w = t.width + 20;
			button.graphics.beginFill(0, 0);
			button.graphics.drawRect(0, 0, w, barHeight);
			button.graphics.endFill();
			button.graphics.lineStyle(1, colors[3]);
			button.graphics.moveTo(w, 3);
			button.graphics.lineTo(w, barHeight - 3);
			button.x = x;
			addChild(button);
			var left = x;
			Ui.onClick(button, function() {
				if (menu.items.length > 0)
					open(menu, left);
				else {
					close();
					movie.runMenuAction(menu.action, menu.a, menu.b);
				}
			});
			x += w;
		}
	}

	function open(menu:MenuEntry, left:Float):Void {
		var same = list != null && list.x == left;
		close();
		if (same)
			return;
		list = new Sprite();
		list.x = left;
		list.y = barHeight;
		var top = 0.0;
		var rows = [];
		var width = 80.0;
		for (item in menu.items) {
			var t = Ui.text(item.caption, size, colors[4], font);
			rows.push(t);
			width = Math.max(width, t.width + 24);
		}
		for (i in 0...menu.items.length) {
			var item = menu.items[i];
			var t = rows[i];
			var row = new Sprite();
			var h = t.height + 6;
			paintRow(row, width, h, false);
			t.x = 12;
			t.y = 3;
			row.addChild(t);
			row.y = top;
			top += h;
			row.addEventListener(MouseEvent.ROLL_OVER, function(_) {
				paintRow(row, width, h, true);
				t.textColor = colors[7];
			});
			row.addEventListener(MouseEvent.ROLL_OUT, function(_) {
				paintRow(row, width, h, false);
				t.textColor = colors[4];
			});
			Ui.onClick(row, function() {
				close();
				movie.runMenuAction(item.action, item.a, item.b);
			});
			list.addChild(row);
		}
		list.graphics.lineStyle(1, colors[6]);
		list.graphics.drawRect(0, 0, width, top);
		addChild(list);
	}

	function paintRow(row:Sprite, width:Float, height:Float, selected:Bool):Void {
		var g = row.graphics;
		g.clear();
		g.beginFill(selected ? colors[8] : colors[5], selected ? 1 : opacity);
		g.drawRect(0, 0, width, height);
		g.endFill();
	}

	function close():Void {
		if (list != null) {
			removeChild(list);
			list = null;
		}
	}
}
