// SPDX-License-Identifier: GPL-3.0-or-later
import flash.display.MovieClip;

/** Main timeline class of the probe movie that our writer builds. */
@:native("scprobemovie")
class ProbeMovie extends MovieClip {
	// Named placements of the timeline need a public field of that name.
	public var slide1:ProbeSlide;

	public function new() {
		super();
		sc.HaxeRuntime.start(this);
		Probe.install(this, slide1);
	}
}
