// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.MovieClip;
import flash.events.Event;
import flash.external.ExternalInterface;

/**
 * What the two main timeline classes share: the movie data, the prelude
 * frames, the movie-level sprites, the actions of marks, scenes, menus and
 * buttons, the ExternalInterface functions and the FSCommands.
 *
 * The main timeline never plays by itself: it stops on every frame and is
 * moved by this code (gotoAndStop), and every arrival at a frame goes
 * through arrive().
 */
class MovieBase extends MovieClip {
	/** The playing movie; null until its constructor ran. */
	public static var current:MovieBase;

	// Named placements of the main timeline (a player needs a field for each).
	public var moviedata:MovieClip;
	public var showimg:MovieClip;
	public var playerbar:MovieClip;
	public var backsound:MovieClip;
	public var info:MovieClip;
	public var tmpvideo:MovieClip;
	public var tmpbtn:MovieClip;
	public var mcloader:MovieClip;

	public var data:MovieData;
	/** Main timeline frames labelled "F0", "F1"...; frames before the first are prelude frames. */
	var sceneFrames:Array<Int>;
	var firstSceneFrame:Int;
	/** Whether the viewer wants the movie to play (scplaymovie, scstopmovie, the bar). */
	public var playing:Bool;
	var playerShown:Bool;
	var captureStopped:Bool;
	var tickListeners:Array<Void->Void>;

	public function new() {
		super();
	}

	/** Called by the subclass's constructor once its own fields are set. */
	function start():Void {
		HaxeRuntime.start(this);
		current = this;
		stop();
		playing = true;
		playerShown = false;
		captureStopped = false;
		tickListeners = [];
		data = new MovieData(Labels.of(moviedata));
		// Scene k is on the frame labelled "F" + k; the positions run without gaps.
		var byPosition = new Map<Int, Int>();
		for (l in currentLabels) {
			var name = l.name;
			if (name.charAt(0) == "F" && name.length > 1) {
				var k = Labels.int(name.substr(1), -1);
				if (k >= 0 && Std.string(k) == name.substr(1))
					byPosition.set(k, l.frame);
			}
		}
		sceneFrames = [];
		while (byPosition.exists(sceneFrames.length))
			sceneFrames.push(byPosition.get(sceneFrames.length));
		firstSceneFrame = sceneFrames.length > 0 ? sceneFrames[0] : totalFrames + 1;
		registerCallbacks();
		addEventListener(Event.ENTER_FRAME, onTick);
		if (data.fullScreen)
			enterFullScreen();
		arrive();
	}

	/** A standalone movie published for the full screen asks its player for it. */
	function enterFullScreen():Void {
		fscommand("fullscreen", "true");
		try {
			if (stage != null)
				stage.displayState = flash.display.StageDisplayState.FULL_SCREEN;
		} catch (e:Dynamic) {
			// A browser allows it only on a click; the projector took the FSCommand.
		}
	}

	// ---- frames ------------------------------------------------------------

	/** Handles the frame the main timeline is on, after a move or at the start. */
	function arrive():Void {
		attachSprites();
		if (currentFrame < firstSceneFrame) {
			for (c in children())
				if (Std.isOfType(c, Prelude)) {
					cast(c, Prelude).begin(this);
					return;
				}
			// A prelude frame whose sprite is missing holds nothing up.
			preludeDone();
			return;
		}
		if (!playerShown) {
			playerShown = true;
			fscommand("showplayer", "");
		}
		arriveAtContent();
	}

	/** The first frame after the prelude frames: the scenes, or the video. */
	function arriveAtContent():Void {}

	/** A prelude sprite lets the movie go on. */
	public function preludeDone():Void {
		if (currentFrame < firstSceneFrame && currentFrame < totalFrames) {
			gotoAndStop(currentFrame + 1);
			arrive();
		}
	}

	public function inPrelude():Bool {
		return currentFrame < firstSceneFrame;
	}

	function attachSprites():Void {
		for (c in children())
			if (Std.isOfType(c, MovieSprite))
				cast(c, MovieSprite).attach(this);
	}

	function children():Array<DisplayObject> {
		return [for (i in 0...numChildren) getChildAt(i)];
	}

	/** The first child of the main timeline of this class, or null. */
	public function childOf<T>(type:Class<T>):T {
		for (c in children())
			if (Std.isOfType(c, type))
				return cast c;
		return null;
	}

	/** Calls `f` on every frame of the movie (bars, sounds, loaders). */
	public function onEveryFrame(f:Void->Void):Void {
		tickListeners.push(f);
	}

	function onTick(_):Void {
		for (f in tickListeners.copy()) {
			try {
				f();
			} catch (e:Dynamic) {
				Log.warn("frame handler failed: " + e);
			}
		}
	}

	// ---- playback, overridden by the two players ------------------------------

	/** The movie frame shown (1-based, prelude frames not counted). */
	public function movieFrame():Int {
		return 1;
	}

	public function movieFrames():Int {
		return data.totalFrames > 0 ? data.totalFrames : 1;
	}

	public function gotoMovieFrame(frame:Int):Bool {
		return false;
	}

	/** Goes to a scene by its project index and a frame inside it. */
	public function gotoScene(index:Int, frame:Int):Bool {
		return false;
	}

	public function playMovie():Void {
		playing = true;
	}

	public function stopMovie():Void {
		playing = false;
	}

	/** Plays the movie again from its start. */
	public function replay():Void {}

	/** Whether the scene or video shown has sound of its own (the background sound is lowered then). */
	public function contentHasSound():Bool {
		return false;
	}

	/** Whether the movie has played to its end. */
	public function atEnd():Bool {
		return false;
	}

	// ---- actions -----------------------------------------------------------

	/**
	 * Runs an action in the codes of marks, scene ends and object events:
	 * 0 none, 1 continue, 2 go to scene (p1 project index, p2 frame), 3 go
	 * to movie, 4 go to URL (p2 window), 5 mail, 6 close, 7 run a program
	 * (p2 "1" closes the movie afterwards, as a scene's end action says),
	 * 8 JavaScript. Continue goes on at the
	 * movie frame p1 when it is a number. Returns whether the movie moved on
	 * by itself (continue, go to scene).
	 */
	public function runAction(code:Int, p1:String, p2:String):Bool {
		switch (code) {
			case 1:
				var frame = Labels.int(p1, -1);
				if (frame > 0)
					gotoMovieFrame(frame + 1);
				playMovie();
				return true;
			case 2:
				var frame = Labels.int(p2, 1);
				return gotoScene(Labels.int(p1, 0), frame < 1 ? 1 : frame);
			case 3:
				Url.open(p1, "_self");
			case 4:
				Url.open(p1, p2 == null || p2 == "" ? "_self" : p2);
			case 5:
				Url.mail(p1);
			case 6:
				fscommand("quit", "");
			case 7:
				// The host decides: a projector runs it, the preview never does.
				fscommand("exec", p1);
				if (p2 == "1")
					fscommand("quit", "");
			case 8:
				// The page's FSCommand handler (or the preview window) takes the script.
				fscommand("javascript", p1);
		}
		return false;
	}

	/** The menu's action codes: 0 none, 1 scene, 2 movie, 3 URL, 4 program, 5 mail, 6 close, 7 script. */
	public function runMenuAction(code:Int, a:String, b:String):Void {
		var codes = [0, 2, 3, 4, 7, 5, 6, 8];
		if (code > 0 && code < codes.length)
			runAction(codes[code], a, code == 4 ? "0" : b);
	}

	/** The end of the last scene: the at-end action of the movie data. */
	function movieEnded():Void {
		if (!captureStopped) {
			captureStopped = true;
			fscommand("stopcapture", "");
		}
		switch (data.endCode) {
			case 1:
				replay();
			case 2:
				fscommand("quit", "");
			case 3:
				Url.open(data.endA, data.endB);
			case 4:
				runAction(7, data.endA, data.endB);
			case 5:
				Url.open(data.endA, "_self");
			case 6:
				runAction(8, data.endA, "");
		}
	}

	public function fscommand(command:String, args:String):Void {
		try {
			flash.Lib.fscommand(command, args);
		} catch (e:Dynamic) {}
	}

	// ---- the information panel of the player bar ------------------------------

	public function toggleInfo():Void {
		var panel = childOf(Info);
		if (panel != null)
			panel.visible = !panel.visible;
	}

	// ---- ExternalInterface ---------------------------------------------------

	function registerCallbacks():Void {
		if (!ExternalInterface.available)
			return;
		var calls:Array<Dynamic> = [
			["scmoviecurrentframe", function() return movieFrame()],
			[
				"scgotoscene",
				function(?index:Dynamic, ?frame:Dynamic) {
					var f = Labels.int(Std.string(frame), 1);
					return gotoScene(Labels.int(Std.string(index), 0), f < 1 ? 1 : f);
				}
			],
			["scgotoframe", function(?frame:Dynamic) return gotoMovieFrame(Labels.int(Std.string(frame), 1))],
			[
				"scplaymovie",
				function() {
					playMovie();
					return true;
				}
			],
			[
				"scstopmovie",
				function() {
					stopMovie();
					return true;
				}
			],
			// The host reports a right button press; the movie has no use for it.
			["rightClick", function() return true],
		];
		#if sc_test_hooks
		// What the runtime read from the labels of the bar and the information panel.
		calls.push([
			"sctestlabels",
			function() {
				var bar = childOf(PlayerBar);
				var panel = childOf(Info);
				var out:Array<String> = bar == null ? ["", ""] : [bar.caption, bar.captionUrl];
				return out.concat(panel == null ? [] : panel.lines);
			}
		]);
		// The addresses the movie opened, with their windows.
		calls.push(["sctestopened", function() return Url.opened]);
		#end
		for (c in calls) {
			try {
				ExternalInterface.addCallback(c[0], c[1]);
			} catch (e:Dynamic) {
				Log.warn("cannot offer " + c[0] + ": " + e);
			}
		}
	}
}
