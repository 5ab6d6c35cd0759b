// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event as FlashEvent;

/**
 * One event of a button, click zone or edit box ("scevent"). Its first
 * label "code$p$p1$p$p2$p$audio$p$attempts$p$effect$p$own$p$twin$sc$" holds
 * the action (codes of MovieBase.runAction) and, for the failure event, the
 * number of failures after which the action runs. Frames after the first
 * show the event's effect, children and sounds; the sprite waits on frame 1
 * until its owner fires it, plays to its end and then runs the action.
 */
@:native("scevent")
class Event extends MovieClip {
	/** The effect movie placed on the frames after the first. */
	public var effect:MovieClip;

	public var code:Int;
	public var p1:String;
	public var p2:String;
	public var attempts:Int;

	var running:Bool;
	var withAction:Bool;

	public function new() {
		super();
		stop();
		var f = Labels.of(this).split(Labels.FIELD);
		code = Labels.int(f[0], 0);
		p1 = Labels.decode(f[1]);
		p2 = Labels.decode(f[2]);
		attempts = Labels.int(f[4], 1);
		if (attempts < 1)
			attempts = 1;
		running = false;
		withAction = false;
		addEventListener(FlashEvent.EXIT_FRAME, onFrame);
	}

	/** Plays the event from its start; the action runs at its end when asked. */
	public function fire(runAction:Bool):Void {
		withAction = runAction;
		running = true;
		if (totalFrames > 1)
			gotoAndPlay(2);
		else
			finish();
	}

	function onFrame(_):Void {
		if (running && currentFrame >= totalFrames)
			finish();
	}

	function finish():Void {
		running = false;
		stop();
		if (!withAction)
			return;
		withAction = false;
		var movie = MovieBase.current;
		if (movie != null && code != 0)
			movie.runAction(code, p1, p2);
	}

	/** The events among a sprite's children, in depth order. */
	public static function childrenOf(clip:MovieClip):Array<Event> {
		var out:Array<Event> = [];
		for (i in 0...clip.numChildren) {
			var c = clip.getChildAt(i);
			if (Std.isOfType(c, Event))
				out.push(cast c);
		}
		return out;
	}
}
