// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * Starts Haxe's runtime (non-constant static initialisers, class set-up,
 * flash.Lib.current) when the main timeline is bound to one of our classes
 * instead of the compiler's boot class, as in movies that carry code lifted
 * from a compiled movie. Movies are compiled with -D haxe-boot, which names
 * the boot class "haxe".
 *
 * Timeline children are constructed before the main timeline's constructor
 * body runs, so their constructors must not rely on the runtime.
 */
class HaxeRuntime {
	public static function start(root:MovieClip):Void {
		if (flash.Lib.current != null)
			return;
		flash.Lib.current = root;
		var boot:Class<Dynamic> = untyped __global__["flash.utils.getDefinitionByName"]("haxe");
		Type.createInstance(boot, []);
	}
}
