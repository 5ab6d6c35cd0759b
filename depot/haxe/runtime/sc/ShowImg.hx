// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.GradientType;
import flash.display.MovieClip;
import flash.geom.Matrix;

/**
 * The project background ("scshowimg", instance "showimg"). A wallpaper is
 * the picture inside its child "mcback"; a solid or gradient background
 * comes as the label "w,h,0,0xRRGGBB,$sc$" or "w,h,1,0xTOP,0xBOTTOM,$sc$"
 * and is drawn here.
 */
@:native("scshowimg")
class ShowImg extends MovieClip implements MovieSprite {
	public var mcback:MovieClip;

	var attached:Bool;

	public function new() {
		super();
		attached = false;
	}

	public function attach(movie:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		var label = Labels.of(this);
		if (label == "")
			return;
		var f = label.split(Labels.BLOCK_END)[0].split(",");
		var w = Labels.float(f[0]), h = Labels.float(f[1]);
		if (w <= 0 || h <= 0)
			return;
		var g = graphics;
		g.clear();
		if (f[2] == "1") {
			var m = new Matrix();
			m.createGradientBox(w, h, Math.PI / 2, 0, 0);
			g.beginGradientFill(GradientType.LINEAR, [Labels.color(f[3]), Labels.color(f[4])], [1, 1], [0, 255], m);
		} else {
			g.beginFill(Labels.color(f[3]));
		}
		g.drawRect(0, 0, w, h);
		g.endFill();
	}
}
