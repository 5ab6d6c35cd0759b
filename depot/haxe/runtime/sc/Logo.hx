// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * The watermark ("sclogo"). Its label "y$p$" may be followed by a link and
 * "$sc$"; a click on the watermark then opens the link in a new window. The
 * label may stand after the sprite's only frame, so every label is read.
 */
@:native("sclogo")
class Logo extends MovieClip implements MovieSprite {
	var attached:Bool;

	public function new() {
		super();
		attached = false;
	}

	public function attach(movie:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		var label = "";
		for (l in currentLabels)
			if (l.name.substr(0, 4) == "y" + Labels.FIELD)
				label = l.name;
		if (label == "")
			label = Labels.of(this);
		var url = Labels.decode(label.substr(4).split(Labels.BLOCK_END)[0]);
		if (url != "" && Url.isSafe(url))
			Ui.onClick(this, function() Url.open(url, "_blank"));
	}
}
