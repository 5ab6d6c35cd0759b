// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.MovieClip;
import flash.events.Event;

/**
 * A speech sound stream ("sctts"): a sprite that streams its sound as it
 * plays. With the label "p" the scene waits for it: the scene stops at the
 * speech's pause mark, and this sprite lets it go on when its last frame is
 * reached. It stops with its scene when the viewer pauses the movie.
 */
@:native("sctts")
class Tts extends MovieClip {
	var holds:Bool;
	var finished:Bool;
	var held:Bool;
	var scene:Slide;

	public function new() {
		super();
		holds = false;
		finished = false;
		held = false;
		for (l in currentLabels)
			if (l.name == "p")
				holds = true;
		addEventListener(Event.ADDED_TO_STAGE, onAdded);
		addEventListener(Event.REMOVED_FROM_STAGE, onRemoved);
		addEventListener(Event.EXIT_FRAME, onFrame);
	}

	public function hold():Void {
		if (!finished) {
			held = true;
			stop();
		}
	}

	public function release():Void {
		if (held && !finished) {
			held = false;
			play();
		}
	}

	function onAdded(_):Void {
		var p:DisplayObject = parent;
		while (p != null && !Std.isOfType(p, Slide))
			p = p.parent;
		scene = cast p;
		if (scene != null)
			scene.addSpeech(this);
	}

	function onRemoved(_):Void {
		if (scene != null)
			scene.removeSpeech(this);
		scene = null;
	}

	function onFrame(_):Void {
		if (finished || currentFrame < totalFrames)
			return;
		finished = true;
		stop();
		if (holds && scene != null)
			scene.speechEnded();
	}
}
