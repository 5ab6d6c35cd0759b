// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/** The movie data sprite ("scmoviedata", instance "moviedata"); MovieData reads its label. */
@:native("scmoviedata")
class MovieDataClip extends MovieClip {
	public function new() {
		super();
	}
}
