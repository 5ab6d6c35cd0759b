// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.media.SoundChannel;
import flash.media.SoundTransform;

/**
 * The background sound ("scbackgroundsound", instance "backsound"): plays
 * "scbackgroundsoundmedia" under the whole movie. Label
 * "p|loop,fade-in frames,fade-out frames,lower%$sc$": the sound fades in at
 * its start and out before its end (or, when it loops, once the movie has
 * ended), and plays at the lower percentage while the scene shown has sound
 * of its own. It pauses with the movie.
 */
@:native("scbackgroundsound")
class BackgroundSound extends MovieClip implements MovieSprite {
	static inline var FPS = 30;

	var attached:Bool;
	var movie:MovieBase;
	var sound:BackgroundSoundMedia;
	var channel:SoundChannel;
	var loop:Bool;
	var loops:Bool;
	var fadeIn:Int;
	var fadeOut:Int;
	var lower:Float;
	var frames:Int;
	var pausedAt:Float;
	var endFade:Int;

	public function new() {
		super();
		attached = false;
	}

	public function attach(m:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		movie = m;
		var f = Labels.block(Labels.of(this), "p");
		var p = f == null ? [] : f.split(",");
		loops = p[0] == "1";
		loop = loops;
		fadeIn = Labels.int(p[1], 0);
		fadeOut = Labels.int(p[2], 0);
		lower = Labels.float(p[3], 100) / 100;
		frames = 0;
		endFade = -1;
		pausedAt = 0;
		try {
			sound = new BackgroundSoundMedia();
			if (sound.length <= 0)
				return;
		} catch (e:Dynamic) {
			return;
		}
		startAt(0);
		m.onEveryFrame(update);
	}

	function startAt(ms:Float):Void {
		try {
			channel = sound.play(ms, loop ? 100000 : 0, new SoundTransform(volume()));
		} catch (e:Dynamic) {
			channel = null;
		}
	}

	function volume():Float {
		var v = 1.0;
		if (fadeIn > 0 && frames < fadeIn)
			v = frames / fadeIn;
		if (fadeOut > 0) {
			if (!loop && channel != null) {
				var left = (sound.length - channel.position) / 1000 * FPS;
				if (left < fadeOut)
					v = Math.min(v, Math.max(0, left / fadeOut));
			} else if (endFade >= 0) {
				v = Math.min(v, Math.max(0, 1 - endFade / fadeOut));
			}
		}
		if (movie != null && movie.contentHasSound())
			v *= lower;
		return v;
	}

	function update():Void {
		var active = movie.playing || movie.atEnd();
		if (!active) {
			if (channel != null) {
				pausedAt = channel.position;
				channel.stop();
				channel = null;
			}
			return;
		}
		if (endFade >= 0 && !movie.atEnd()) {
			// Played again after its end.
			endFade = -1;
			loop = loops;
			pausedAt = 0;
			frames = 0;
		}
		if (channel == null && (loop || pausedAt < sound.length)) {
			startAt(pausedAt % sound.length);
		}
		frames++;
		if (movie.atEnd() && loop)
			endFade = endFade < 0 ? 0 : endFade + 1;
		if (channel != null)
			channel.soundTransform = new SoundTransform(volume());
		if (endFade >= 0 && (fadeOut <= 0 || endFade >= fadeOut) && channel != null) {
			channel.stop();
			channel = null;
			pausedAt = sound.length;
			loop = false;
		}
	}
}
