// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

/** One scene of the "slides" list: its index in the project, its length and first movie frame. */
typedef SceneEntry = {
	var index:Int;
	var length:Int;
	/** Movie frames before the scene (the sum of the lengths before it). */
	var base:Int;
}

/**
 * The movie data label: "fs|$sc$", "slides|i,len,...$sc$" (or "vs|w$p$h$p$$sc$"
 * and "vn|name$p$$sc$" for the video player), "ea|code$p$A$p$B$sc$$sc$" and
 * "cd|w$p$h$p$$sc$".
 */
class MovieData {
	public var fullScreen = false;
	public var scenes:Array<SceneEntry> = [];
	public var totalFrames = 0;
	/** The at-end action: 0 stop, 1 loop, 2 close, 3 URL, 4 program, 5 movie, 6 script. */
	public var endCode = 0;
	public var endA = "";
	public var endB = "";
	public var width = 0;
	public var height = 0;
	public var videoWidth = 0;
	public var videoHeight = 0;
	public var videoName = "";

	public function new(label:String) {
		for (b in Labels.blocks(label)) {
			switch (b.tag) {
				case "fs":
					fullScreen = true;
				case "slides":
					var f = b.body == "" ? [] : b.body.split(",");
					var i = 0;
					while (i + 1 < f.length) {
						var length = Labels.int(f[i + 1], 0);
						if (length < 0)
							length = 0;
						scenes.push({index: Labels.int(f[i], -1), length: length, base: totalFrames});
						totalFrames += length;
						i += 2;
					}
				case "vs":
					var f = b.body.split(Labels.FIELD);
					videoWidth = Labels.int(f[0], 0);
					videoHeight = Labels.int(f[1], 0);
				case "vn":
					videoName = Labels.decode(b.body.split(Labels.FIELD)[0]);
				case "ea":
					var f = b.body.split(Labels.FIELD);
					endCode = Labels.int(f[0], 0);
					endA = Labels.decode(f[1]);
					endB = Labels.decode(f[2]);
				case "cd":
					var f = b.body.split(Labels.FIELD);
					width = Labels.int(f[0], 0);
					height = Labels.int(f[1], 0);
			}
		}
	}

	/** The position in the movie of the scene with this project index, or -1. */
	public function positionOfIndex(index:Int):Int {
		for (i in 0...scenes.length)
			if (scenes[i].index == index)
				return i;
		return -1;
	}

	/** The position of the scene holding movie frame `frame` (1-based), or -1. */
	public function positionOfFrame(frame:Int):Int {
		for (i in 0...scenes.length)
			if (frame > scenes[i].base && frame <= scenes[i].base + scenes[i].length)
				return i;
		return -1;
	}
}
