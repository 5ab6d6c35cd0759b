// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/*
 * The movie-level sprites of the video player shell, under their own class
 * names; they work as those of a movie made of scenes.
 */

@:native("scmp4playerdata")
class Mp4DataClip extends MovieDataClip {
	public function new() {
		super();
	}
}

@:native("scmp4security")
class Mp4Security extends Security {
	public function new() {
		super();
	}
}

@:native("scmp4playbtnimg")
class Mp4PlayButtonImage extends PlayButtonImage {
	public function new() {
		super();
	}
}

@:native("scmp4playbtn")
class Mp4PlayButton extends PlayButton {
	public function new() {
		super();
	}
}

@:native("scmp4login")
class Mp4Login extends Login {
	public function new() {
		super();
	}
}

@:native("scmp4menu")
class Mp4Menu extends Menu {
	public function new() {
		super();
	}
}

@:native("scmp4replaybtn")
class Mp4ReplayButton extends ReplayButton {
	public function new() {
		super();
	}
}

@:native("scmp4info")
class Mp4Info extends Info {
	public function new() {
		super();
	}
}

/** The player bar of the video player. Label: top$p$info$p$fullscreen$p$caption$p$url$p$. */
@:native("scmp4playerbar")
class Mp4PlayerBar extends PlayerBar {
	public function new() {
		super();
	}

	override function readLabel(movie:MovieBase):Void {
		var f = Labels.of(this).split(Labels.FIELD);
		top = Labels.float(f[0]);
		barWidth = movie.data.videoWidth;
		showInfo = Labels.flag(f[1]);
		showSound = true;
		showFullScreen = Labels.flag(f[2]);
		caption = Labels.decode(f[3]);
		captionUrl = Labels.decode(f[4]);
	}
}

/** The holder of the video ("scmp4video", instance "tmpvideo"). */
@:native("scmp4video")
class Mp4Video extends MovieClip {
	public function new() {
		super();
	}
}

/** The transparent area over the video ("scmp4click"): a click pauses or plays. */
@:native("scmp4click")
class Mp4Click extends MovieClip implements MovieSprite {
	var attached:Bool;

	public function new() {
		super();
		attached = false;
	}

	public function attach(movie:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		Ui.onClick(this, function() if (movie.playing) movie.stopMovie() else movie.playMovie());
		useHandCursor = false;
	}
}

/** The big play button over the video ("scmp4videobtn", instance "tmpbtn"): starts the video. */
@:native("scmp4videobtn")
class Mp4VideoButton extends MovieClip implements MovieSprite {
	var attached:Bool;

	public function new() {
		super();
		attached = false;
	}

	public function attach(movie:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		Ui.onClick(this, function() movie.playMovie());
	}
}

/** The loading animation over the video ("scmp4loader", instance "mcloader"): shown while the video buffers. */
@:native("scmp4loader")
class Mp4Loader extends MovieClip {
	public function new() {
		super();
	}
}
