// SPDX-License-Identifier: GPL-3.0-or-later
import flash.display.MovieClip;
import flash.events.Event;
import flash.external.ExternalInterface;

/**
 * The probe's callbacks, shared by the movie Haxe builds and the one our
 * writer builds around the lifted code.
 */
class Probe {
	// Needs the runtime's static initialisation: null until the runtime ran.
	static var runtimeMark:Map<String, String> = ["runtime" => "started"];

	public static function install(root:MovieClip, slide:ProbeSlide):Void {
		var seen = new Map<Int, Bool>();
		seen.set(slide.currentFrame, true);
		slide.addEventListener(Event.ENTER_FRAME, function(_) seen.set(slide.currentFrame, true));
		// A frame script on the sprite's last frame (frames count from 0 here).
		var lastFrameRuns = 0;
		untyped slide.addFrameScript(slide.totalFrames - 1, function() lastFrameRuns++);

		ExternalInterface.addCallback("scprobeframe", function() return slide.currentFrame);
		ExternalInterface.addCallback("scprobeseen", function() {
			var frames = [for (f in seen.keys()) f];
			frames.sort(function(a, b) return a - b);
			return frames.join(",");
		});
		ExternalInterface.addCallback("scprobeframescript", function() return lastFrameRuns);
		ExternalInterface.addCallback("scprobelabels", function() return slide.labels());
		ExternalInterface.addCallback("scprobegoto", function(label:String) {
			slide.gotoAndStop(label);
			return slide.currentFrame + ":" + slide.currentLabel;
		});
		ExternalInterface.addCallback("scprobeplay", function() {
			slide.play();
			return true;
		});
		ExternalInterface.addCallback("scprobemain", function() return root.currentFrame + ":" + root.currentLabel);
		ExternalInterface.addCallback("scprobeecho", function(text:String, number:Float) return text + "|" + number);
		ExternalInterface.addCallback("scprobeask", function() return "page said " + ExternalInterface.call("scprobepage", "ping"));
		ExternalInterface.addCallback("scprobeclasses", function() {
			return Type.getClassName(Type.getClass(slide)) + "," + Type.getClassName(Type.getClass(root));
		});
		ExternalInterface.addCallback("scproberuntime", function() return runtimeMark == null ? "not started" : runtimeMark.get("runtime"));
		ExternalInterface.addCallback("scprobefail", function() {
			// Fails on the next frame, outside the call, like a fault in playback code.
			var fail:Event->Void = null;
			fail = function(_) {
				root.removeEventListener(Event.ENTER_FRAME, fail);
				throw new flash.errors.Error("probe failure on request");
			};
			root.addEventListener(Event.ENTER_FRAME, fail);
			return true;
		});

		ExternalInterface.call("scprobepage", "ready");
		flash.Lib.fscommand("scprobe", "ready");
	}
}
