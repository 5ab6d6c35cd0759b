// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/**
 * Main timeline of a published movie: one main frame per scene ("F0",
 * "F1"...), each placing the scene's "scslide" sprite, which plays the
 * scene. This class moves between the scenes, keeps the scene that is left
 * alive while the next one's transition plays, and turns movie frames
 * (1-based over all scenes, as the "slides" list counts them) into scene
 * and frame.
 */
@:native("scmovie")
class Movie extends MovieBase {
	public var slide(default, null):Slide;
	var outgoing:Slide;
	var transition:TransitionPlayer;
	var ended:Bool;

	public function new() {
		super();
		start();
	}

	override function arriveAtContent():Void {
		var pos = positionOfMainFrame(currentFrame);
		if (pos < 0) {
			// The closing frame: the last scene stays as it ended.
			dropOutgoing();
			return;
		}
		ended = false;
		arriveAtScene(pos, 1);
	}

	function arriveAtScene(pos:Int, frame:Int):Void {
		slide = childOf(Slide);
		if (slide == null) {
			dropOutgoing();
			return;
		}
		slide.begin(this, pos, pos < data.scenes.length ? data.scenes[pos].base : -1, frame);
		if (transition == null || transition.slide != slide)
			dropOutgoing();
	}

	function positionOfMainFrame(frame:Int):Int {
		for (k in 0...sceneFrames.length)
			if (sceneFrames[k] == frame)
				return k;
		return -1;
	}

	/** Shows scene `pos` (its position in the movie) at `frame` of its sprite. */
	public function gotoPosition(pos:Int, frame:Int):Bool {
		if (pos < 0 || pos >= sceneFrames.length || inPrelude())
			return false;
		ended = false;
		if (slide != null && slide.position == pos && currentFrame == sceneFrames[pos] && slide.parent == this) {
			endTransition();
			slide.seek(frame);
			return true;
		}
		endTransition();
		dropOutgoing();
		// The scene that is left stays on screen under the next one while its
		// transition plays; the timeline no longer owns it once it is taken out.
		if (slide != null && slide.parent == this) {
			slide.freeze();
			removeChild(slide);
			outgoing = slide;
		}
		slide = null;
		gotoAndStop(sceneFrames[pos]);
		attachSprites();
		arriveAtScene(pos, frame);
		return true;
	}

	function dropOutgoing():Void {
		if (outgoing != null) {
			outgoing.freeze();
			if (outgoing.parent != null)
				outgoing.parent.removeChild(outgoing);
			outgoing = null;
		}
	}

	// ---- scene transitions, driven by the frames of the arriving scene ------------

	/** Frame `frame` of the transition named `name`, `length` frames long, into `into`. */
	public function transitionFrame(into:Slide, name:String, length:Int, frame:Int):Void {
		if (transition != null && transition.slide != into)
			endTransition();
		if (transition == null) {
			transition = new TransitionPlayer(this, into, outgoing, name, length);
			outgoing = null;
		}
		transition.show(frame);
	}

	public function endTransition():Void {
		if (transition != null) {
			transition.finish();
			transition = null;
		}
	}

	/** The area of the scene in main timeline coordinates, for transitions. */
	public function sceneArea():{x:Float, y:Float, width:Float, height:Float} {
		var top = slide != null ? slide.baseY : 0.0;
		var width:Float = data.width > 0 ? data.width : stage != null ? stage.stageWidth : 640;
		var bottom:Float = data.height > 0 ? data.height : stage != null ? stage.stageHeight : 480;
		var bar = childOf(PlayerBar);
		if (bar != null && bar.top >= top && bar.top < bottom)
			bottom = bar.top;
		return {x: 0.0, y: top, width: width, height: Math.max(1, bottom - top)};
	}

	// ---- the end of a scene -------------------------------------------------

	/** The scene played its last frame; `code`, `p1`, `p2` are its end action (0: none). */
	public function sceneEnded(s:Slide, code:Int, p1:String, p2:String):Void {
		if (s != slide)
			return;
		if (code != 0 && code != 1) {
			// Go To Scene moves on; the other end actions leave the scene standing.
			if (runAction(code, p1, p2))
				return;
			playing = false;
			return;
		}
		if (s.position + 1 < sceneFrames.length) {
			gotoPosition(s.position + 1, 1);
			return;
		}
		ended = true;
		if (currentFrame < totalFrames) {
			// The closing frame holds the replay button.
			gotoAndStop(totalFrames);
			attachSprites();
		}
		playing = false;
		movieEnded();
	}

	// ---- playback ------------------------------------------------------------

	override public function movieFrame():Int {
		if (slide == null || inPrelude())
			return ended ? movieFrames() : 1;
		return slide.baseFrame + slide.currentFrame;
	}

	override public function gotoMovieFrame(frame:Int):Bool {
		if (data.scenes.length == 0)
			return false;
		if (frame < 1)
			frame = 1;
		var pos = data.positionOfFrame(frame);
		if (pos < 0)
			pos = frame > movieFrames() ? data.scenes.length - 1 : 0;
		var inScene = frame - data.scenes[pos].base;
		if (inScene > data.scenes[pos].length)
			inScene = data.scenes[pos].length;
		return gotoPosition(pos, inScene < 1 ? 1 : inScene);
	}

	override public function gotoScene(index:Int, frame:Int):Bool {
		var pos = data.positionOfIndex(index);
		// A scene left out of the movie is no target.
		if (pos < 0)
			return false;
		return gotoPosition(pos, frame);
	}

	override public function playMovie():Void {
		playing = true;
		if (ended) {
			replay();
			return;
		}
		if (slide != null)
			slide.resume();
	}

	override public function stopMovie():Void {
		playing = false;
		if (slide != null)
			slide.pause();
	}

	override public function replay():Void {
		playing = true;
		gotoPosition(0, 1);
	}

	override public function contentHasSound():Bool {
		return slide != null && slide.hasAudio;
	}

	override public function atEnd():Bool {
		return ended;
	}
}
