// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.media.Sound;

/** The background sound of the movie ("scbackgroundsoundmedia"), bound to the sound the build defines. */
@:native("scbackgroundsoundmedia")
class BackgroundSoundMedia extends Sound {
	public function new() {
		super();
	}
}
