// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

/**
 * A sprite that owns a prelude frame of its own (security, play button,
 * login, preloader): the movie stays on that frame until the sprite calls
 * MovieBase.preludeDone().
 */
interface Prelude {
	function begin(movie:MovieBase):Void;
}
