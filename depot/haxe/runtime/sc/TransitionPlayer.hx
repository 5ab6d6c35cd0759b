// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.Shape;
import flash.display.Sprite;
import flash.geom.Matrix;

/**
 * Plays a scene transition: the scene that was left (kept alive, under the
 * arriving one) gives way to the arriving scene over `length` frames. Frame
 * k shows step k / length; the arriving scene is whole at the last frame.
 *
 * Transitions, by their names in the scene's transition label:
 * - "cross fade": the new scene fades in over the old one;
 * - "dissolve": the new scene appears in 16-pixel cells, in a fixed random order;
 * - "circular open": a growing circle from the centre;
 * - "rectangular": a growing rectangle from the centre;
 * - "open": a band from the centre that widens to the sides;
 * - "inset": a rectangle that grows from the top-left corner;
 * - "blinds": eight horizontal bands that grow downwards;
 * - "push": the new scene pushes the old one out to the left;
 * - "stretch": the new scene widens from a vertical line in the centre;
 * - "flip": the old scene narrows to a line, then the new one widens from it;
 * - "newsflash": the new scene spins in twice from the centre while it grows.
 * Any other name plays "cross fade".
 */
class TransitionPlayer {
	public var slide(default, null):Slide;

	var movie:Movie;
	var old:Slide;
	var name:String;
	var length:Int;
	var holder:Sprite;
	var maskShape:Shape;
	var slideMatrix:Matrix;
	var oldMatrix:Matrix;
	var area:{x:Float, y:Float, width:Float, height:Float};
	var cells:Array<Int>;

	public function new(movie:Movie, slide:Slide, old:Slide, name:String, length:Int) {
		this.movie = movie;
		this.slide = slide;
		this.old = old;
		this.name = name;
		this.length = length < 1 ? 1 : length;
		slideMatrix = slide.transform.matrix.clone();
		area = movie.sceneArea();
		holder = new Sprite();
		holder.mouseEnabled = false;
		holder.mouseChildren = false;
		if (old != null) {
			oldMatrix = old.transform.matrix.clone();
			holder.addChild(old);
		}
		maskShape = new Shape();
		holder.addChild(maskShape);
		movie.addChildAt(holder, movie.getChildIndex(slide));
	}

	public function show(frame:Int):Void {
		var p = frame / length;
		if (p > 1)
			p = 1;
		if (p < 0)
			p = 0;
		reset();
		var x = area.x, y = area.y, w = area.width, h = area.height;
		switch (name) {
			case "dissolve":
				var g = useMask();
				if (cells == null)
					cells = shuffledCells(Math.ceil(w / 16) * Math.ceil(h / 16));
				var columns = Math.ceil(w / 16);
				var shown = Math.round(p * cells.length);
				for (i in 0...shown) {
					var c = cells[i];
					g.drawRect(x + (c % columns) * 16, y + Std.int(c / columns) * 16, 16, 16);
				}
			case "circular open":
				useMask().drawCircle(x + w / 2, y + h / 2, p * Math.sqrt(w * w + h * h) / 2);
			case "rectangular":
				useMask().drawRect(x + w * (1 - p) / 2, y + h * (1 - p) / 2, w * p, h * p);
			case "open":
				useMask().drawRect(x + w * (1 - p) / 2, y, w * p, h);
			case "inset":
				useMask().drawRect(x, y, w * p, h * p);
			case "blinds":
				var g = useMask();
				var band = h / 8;
				for (i in 0...8)
					g.drawRect(x, y + i * band, w, band * p);
			case "push":
				slide.transform.matrix = moved(slideMatrix, w * (1 - p), 1, 0);
				if (old != null)
					old.transform.matrix = moved(oldMatrix, -w * p, 1, 0);
				useMask().drawRect(x, y, w, h);
			case "stretch":
				slide.transform.matrix = moved(slideMatrix, 0, p, w / 2);
			case "flip":
				if (p < 0.5) {
					slide.visible = false;
					if (old != null)
						old.transform.matrix = moved(oldMatrix, 0, 1 - 2 * p, w / 2);
				} else {
					if (old != null)
						old.visible = false;
					slide.transform.matrix = moved(slideMatrix, 0, 2 * p - 1, w / 2);
				}
			case "newsflash":
				var m = new Matrix();
				m.translate(-w / 2, -h / 2);
				m.scale(Math.max(p, 0.001), Math.max(p, 0.001));
				m.rotate((1 - p) * 4 * Math.PI);
				m.translate(w / 2, h / 2);
				m.concat(slideMatrix);
				slide.transform.matrix = m;
			default:
				slide.alpha = p;
		}
	}

	/** Leaves the arriving scene as it was placed and lets the old one go. */
	public function finish():Void {
		reset();
		slide.transform.matrix = slideMatrix;
		if (holder.parent != null)
			holder.parent.removeChild(holder);
		if (old != null) {
			old.freeze();
			if (old.parent != null)
				old.parent.removeChild(old);
			old = null;
		}
	}

	function reset():Void {
		slide.mask = null;
		slide.alpha = 1;
		slide.visible = true;
		maskShape.graphics.clear();
		if (old != null) {
			old.visible = true;
			old.transform.matrix = oldMatrix;
		}
	}

	function useMask():flash.display.Graphics {
		var g = maskShape.graphics;
		g.beginFill(0);
		slide.mask = maskShape;
		return g;
	}

	/** `m` stretched by `sx` about the vertical line at `pivot` (scene pixels) and moved by `dx`. */
	static function moved(m:Matrix, dx:Float, sx:Float, pivot:Float):Matrix {
		var out = new Matrix();
		out.translate(-pivot, 0);
		out.scale(Math.max(sx, 0.001), 1);
		out.translate(pivot + dx, 0);
		out.concat(m);
		return out;
	}

	/** 0 .. count-1 in a fixed pseudo-random order (the same in every movie). */
	static function shuffledCells(count:Int):Array<Int> {
		var out = [for (i in 0...count) i];
		var seed:Float = 12345;
		var i = count - 1;
		while (i > 0) {
			seed = (seed * 16807) % 2147483647;
			var j = Std.int(seed % (i + 1));
			var t = out[i];
			out[i] = out[j];
			out[j] = t;
			i--;
		}
		return out;
	}
}
