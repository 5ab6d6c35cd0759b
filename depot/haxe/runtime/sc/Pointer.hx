// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/** A pointer picture of a cursor ("scpointer"); the cursor sprite moves it. */
@:native("scpointer")
class Pointer extends MovieClip {
	public function new() {
		super();
	}
}
