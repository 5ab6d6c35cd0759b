// SPDX-License-Identifier: GPL-3.0-or-later
/** Entry of the probe movie that Haxe builds over the sprite library. */
class ProbeMain {
	static function main() {
		var slide = new ProbeSlide();
		slide.x = 50;
		slide.y = 50;
		flash.Lib.current.addChild(slide);
		Probe.install(flash.Lib.current, slide);
	}
}
