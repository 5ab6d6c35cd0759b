// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.MovieClip;
import flash.display.Shape;
import flash.events.Event;
import flash.filters.DropShadowFilter;
import flash.geom.Matrix;
import flash.geom.Rectangle;

/** The placement of the scene picture of a "dr" block. */
typedef PicturePlacement = {
	var cx:Float;
	var cy:Float;
	var width:Float;
	var height:Float;
	var rx:Float;
	var ry:Float;
	var rz:Float;
	var alpha:Float;
}

/**
 * The sprite of one scene ("scslide"). Its frames carry parameter labels:
 * the first "bf|", "mi|", "bp|", "hs|", "dr|", "sr|"; later ones "dr|",
 * "sr|", "ic|", "ma|", "ea|". The recorded picture is the child
 * "slideimg", placed far off the stage; this class shows the view
 * rectangle of it ("sr") at the place, size, turn and opacity of "dr", and
 * puts the cursor sprite "slidecursor" over it with the same placement
 * (its coordinates are picture pixels from the picture's centre). During
 * the first frames the transition sprite "tr" says which transition the
 * movie plays into the scene.
 */
@:native("scslide")
class Slide extends MovieClip {
	// Named placements of the scene sprite.
	public var slideimg:MovieClip;
	public var slidecursor:MovieClip;
	public var tr:MovieClip;

	public var position(default, null):Int;
	public var baseFrame(default, null):Int;
	public var hasAudio(default, null):Bool;
	/** The y of the sprite on the main timeline (the height of the bars above it). */
	public var baseY(default, null):Float;

	var movie:Movie;
	var labels:Array<String>;
	var labelFrames:Array<Int>;
	var processed:Int;
	var stoppedAtMark:Bool;
	var userPaused:Bool;
	var transitionName:String;
	var transitionLength:Int;
	var placement:PicturePlacement;
	var view:Rectangle;
	var picture:DisplayObject;
	var pictureWidth:Float;
	var pictureHeight:Float;
	var border:Shape;
	var borderWidth:Float;
	var borderColor:Int;
	var borderPadding:Float;
	var dropShadow:Bool;
	var speeches:Array<Tts>;
	var labelBase:Int;

	public function new() {
		super();
		position = -1;
		baseFrame = 0;
		hasAudio = false;
		processed = 0;
		addEventListener(Event.EXIT_FRAME, onExitFrame);
	}

	/**
	 * The movie starts showing this scene at `frame`, as its position `pos`
	 * with `base` movie frames before it (-1: unknown, the "bf" block holds it).
	 */
	public function begin(m:Movie, pos:Int, base:Int, frame:Int):Void {
		movie = m;
		position = pos;
		baseY = y;
		stoppedAtMark = false;
		userPaused = !m.playing;
		speeches = speeches == null ? [] : speeches;
		readLabels();
		baseFrame = base >= 0 ? base : labelBase;
		if (frame < 1)
			frame = 1;
		if (frame > totalFrames)
			frame = totalFrames;
		if (userPaused)
			gotoAndStop(frame);
		else if (frame != currentFrame)
			gotoAndPlay(frame);
		syncCursor();
		processed = currentFrame;
		stateAt(processed);
		frameEvents(processed, processed > 1);
	}

	/** Goes to a frame of this scene, keeping the movie's play state. */
	public function seek(frame:Int):Void {
		if (frame < 1)
			frame = 1;
		if (frame > totalFrames)
			frame = totalFrames;
		stoppedAtMark = false;
		if (userPaused)
			gotoAndStop(frame);
		else
			gotoAndPlay(frame);
		syncCursor();
		processed = currentFrame;
		stateAt(processed);
		frameEvents(processed, true);
	}

	/** Stops the scene for good: it was left, or it is the old picture of a transition. */
	public function freeze():Void {
		movie = null;
		stop();
		if (slidecursor != null)
			slidecursor.stop();
		if (speeches != null)
			for (s in speeches)
				s.hold();
	}

	public function pause():Void {
		userPaused = true;
		holdAll();
	}

	public function resume():Void {
		userPaused = false;
		if (stoppedAtMark)
			stoppedAtMark = false;
		if (currentFrame >= totalFrames) {
			if (movie != null)
				endOfScene();
			return;
		}
		play();
		if (slidecursor != null)
			slidecursor.play();
		for (s in speeches)
			s.release();
	}

	/** A continue button stops the scene until it is clicked (resume). */
	public function waitForClick():Void {
		stoppedAtMark = true;
		holdAll();
	}

	/** A speech that holds the scene at its end finished playing. */
	public function speechEnded():Void {
		if (stoppedAtMark && !userPaused)
			resume();
	}

	public function addSpeech(s:Tts):Void {
		if (speeches == null)
			speeches = [];
		if (speeches.indexOf(s) < 0)
			speeches.push(s);
	}

	public function removeSpeech(s:Tts):Void {
		if (speeches != null)
			speeches.remove(s);
	}

	function holdAll():Void {
		stop();
		if (slidecursor != null)
			slidecursor.stop();
		for (s in speeches)
			s.hold();
	}

	function syncCursor():Void {
		var c = slidecursor;
		if (c == null || c.totalFrames < 1)
			return;
		var f = currentFrame <= c.totalFrames ? currentFrame : c.totalFrames;
		if (userPaused || stoppedAtMark || currentFrame >= totalFrames)
			c.gotoAndStop(f);
		else if (c.currentFrame != f)
			c.gotoAndPlay(f);
	}

	// ---- frames ---------------------------------------------------------------

	function onExitFrame(_):Void {
		if (movie == null)
			return;
		var f = currentFrame;
		if (f == processed)
			return;
		try {
			if (f == processed + 1) {
				processed = f;
				stepTo(f);
				frameEvents(f, false);
			} else {
				processed = f;
				stateAt(f);
				frameEvents(f, true);
			}
			syncCursor();
		} catch (e:Dynamic) {
			Log.warn("scene frame " + f + ": " + e);
		}
	}

	function readLabels():Void {
		if (labels != null)
			return;
		labels = [];
		labelFrames = [];
		for (l in currentLabels) {
			labels[l.frame] = l.name;
			labelFrames.push(l.frame);
		}
		labelFrames.sort(function(a, b) return a - b);
		var first = labels[1];
		var bf = Labels.block(first, "bf");
		var hs = Labels.block(first, "hs");
		hasAudio = hs == "1";
		labelBase = Labels.int(bf, 0);
		var bp = Labels.block(first, "bp");
		if (bp != null) {
			var f = bp.split(",");
			dropShadow = f[1] == "1";
			borderWidth = Labels.float(f[2], 0);
			if (borderWidth > 0) {
				borderColor = Labels.int(f[3], 0);
				borderPadding = Labels.float(f[4], 0);
			}
		}
		transitionName = null;
		transitionLength = 0;
		if (tr != null) {
			var f = Labels.of(tr).split(Labels.FIELD);
			transitionName = Labels.decode(f[0]).toLowerCase();
			transitionLength = Labels.int(f[1], 0);
			if (transitionLength <= 0)
				transitionLength = 30;
		}
	}

	/** Applies the label of frame `f` reached by playing on from f - 1. */
	function stepTo(f:Int):Void {
		var label = labels[f];
		if (label != null) {
			var dr = Labels.block(label, "dr");
			if (dr != null)
				placement = readPlacement(dr);
			var sr = Labels.block(label, "sr");
			if (sr != null)
				view = readView(sr);
		}
		showPicture();
	}

	/** The picture state of frame `f` reached by a jump: the last "dr" and "sr" at or before it. */
	function stateAt(f:Int):Void {
		placement = null;
		view = null;
		var i = labelFrames.length - 1;
		while (i >= 0 && (placement == null || view == null)) {
			var at = labelFrames[i--];
			if (at > f)
				continue;
			var label = labels[at];
			if (placement == null) {
				var dr = Labels.block(label, "dr");
				if (dr != null)
					placement = readPlacement(dr);
			}
			if (view == null) {
				var sr = Labels.block(label, "sr");
				if (sr != null)
					view = readView(sr);
			}
		}
		showPicture();
	}

	/** Marks, the transition and the end of the scene at frame `f`. */
	function frameEvents(f:Int, jumped:Bool):Void {
		if (movie == null)
			return;
		if (transitionLength > 0 && f <= transitionLength)
			movie.transitionFrame(this, transitionName, transitionLength, f);
		else
			movie.endTransition();
		var label = labels[f];
		var ma = label == null ? null : Labels.block(label, "ma");
		if (ma != null) {
			var p = ma.split(Labels.FIELD);
			var code = Labels.int(p[0], 0);
			if (code == 1) {
				stoppedAtMark = true;
				holdAll();
				return;
			} else if (!jumped && code != 0) {
				var from = position;
				// A mark's program parameter is no close flag.
				movie.runAction(code, Labels.decode(p[1]), code == 7 ? "" : Labels.decode(p[2]));
				if (movie == null || position != from || movie.slide != this)
					return;
			}
		}
		if (f >= totalFrames && !userPaused && !stoppedAtMark)
			endOfScene();
	}

	function endOfScene():Void {
		stop();
		if (slidecursor != null)
			slidecursor.stop();
		var ea = Labels.block(labels[totalFrames], "ea");
		var code = 0, p1 = "", p2 = "";
		if (ea != null) {
			var p = ea.split(Labels.FIELD);
			code = Labels.int(p[0], 0);
			p1 = Labels.decode(p[1]);
			p2 = Labels.decode(p[2]);
		}
		movie.sceneEnded(this, code, p1, p2);
	}

	// ---- the picture -------------------------------------------------------------

	function readPlacement(dr:String):PicturePlacement {
		var f = dr.split(",");
		return {
			cx: Labels.float(f[0]) / 1000,
			cy: Labels.float(f[1]) / 1000,
			width: Labels.float(f[2]),
			height: Labels.float(f[3]),
			rx: -Labels.float(f[4]) / 1000,
			ry: Labels.float(f[5]) / 1000,
			rz: Labels.float(f[6]) / 1000,
			alpha: Labels.float(f[7], 1000) / 1000
		};
	}

	function readView(sr:String):Rectangle {
		var f = sr.split(",");
		var r = new Rectangle(Labels.float(f[0]), Labels.float(f[1]), Labels.float(f[2]), Labels.float(f[3]));
		return r.width > 0 && r.height > 0 ? r : null;
	}

	/**
	 * Places the picture: the view rectangle of "slideimg" scaled to the
	 * picture's own size, centred on (cx, cy) at the "dr" size, turned by the
	 * Z angle; the X and Y turns foreshorten it (the player draws no
	 * perspective).
	 */
	function showPicture():Void {
		var img = getChildByName("slideimg");
		if (img == null)
			return;
		if (img != picture) {
			picture = img;
			img.scrollRect = null;
			var b = img.getBounds(img);
			pictureWidth = Math.max(1, b.x + b.width);
			pictureHeight = Math.max(1, b.y + b.height);
			if (dropShadow)
				img.filters = [new DropShadowFilter(6, 45, 0, 0.5, 8, 8)];
		}
		var w = pictureWidth, h = pictureHeight;
		var p = placement != null ? placement : {
			cx: w / 2,
			cy: h / 2,
			width: w,
			height: h,
			rx: 0.0,
			ry: 0.0,
			rz: 0.0,
			alpha: 1.0
		};
		var v = view != null ? view : new Rectangle(0, 0, w, h);
		img.scrollRect = v;
		var centre = new Matrix();
		centre.scale(p.width / w * Math.cos(p.ry * Math.PI / 180), p.height / h * Math.cos(p.rx * Math.PI / 180));
		centre.rotate(p.rz * Math.PI / 180);
		centre.translate(p.cx, p.cy);
		var m = new Matrix();
		m.scale(w / v.width, h / v.height);
		m.translate(-w / 2, -h / 2);
		m.concat(centre);
		img.transform.matrix = m;
		img.alpha = p.alpha;
		if (slidecursor != null)
			slidecursor.transform.matrix = centre;
		showBorder(centre, w, h);
	}

	function showBorder(centre:Matrix, w:Float, h:Float):Void {
		if (borderWidth <= 0)
			return;
		if (border == null) {
			border = new Shape();
			var g = border.graphics;
			var half = borderWidth / 2;
			g.lineStyle(borderWidth, borderColor);
			g.drawRect(-w / 2 - borderPadding - half, -h / 2 - borderPadding - half, w + 2 * borderPadding + borderWidth,
				h + 2 * borderPadding + borderWidth);
			if (dropShadow)
				border.filters = [new DropShadowFilter(6, 45, 0, 0.5, 8, 8)];
			addChildAt(border, 0);
		}
		border.transform.matrix = centre;
		border.alpha = picture != null ? picture.alpha : 1;
	}
}
