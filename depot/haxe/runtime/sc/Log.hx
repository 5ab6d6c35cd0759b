// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.external.ExternalInterface;

/** Warnings of the runtime, on the page's console (trace would draw on the stage). */
class Log {
	public static function warn(text:String):Void {
		try {
			if (ExternalInterface.available)
				ExternalInterface.call("console.warn", "show movie: " + text);
		} catch (e:Dynamic) {}
	}
}
