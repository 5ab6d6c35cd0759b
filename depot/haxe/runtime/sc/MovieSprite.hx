// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

/**
 * A movie-level sprite (background, player bar, menu, watermark...). The
 * movie attaches every such child of its timeline once, when the frame
 * holding it is reached; constructors run too early for the runtime.
 */
interface MovieSprite {
	function attach(movie:MovieBase):Void;
}
