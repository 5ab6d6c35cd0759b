// SPDX-License-Identifier: GPL-3.0-or-later
import flash.display.MovieClip;

/**
 * The probe's slide: bound to the three-frame sprite, by the library movie
 * when Haxe builds the movie and by our own SymbolClass when our writer does.
 */
#if probe_library @:bind #end
@:native("scslide")
class ProbeSlide extends MovieClip {
	public function new() {
		super();
	}

	/** The sprite's frame labels as "name@frame,...". */
	public function labels():String {
		var out = [];
		for (l in currentLabels)
			out.push(l.name + "@" + l.frame);
		return out.join(",");
	}
}
