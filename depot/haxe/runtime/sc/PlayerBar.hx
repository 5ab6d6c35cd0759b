// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.MovieClip;
import flash.display.StageDisplayState;
import flash.events.MouseEvent;
import flash.media.SoundMixer;
import flash.media.SoundTransform;
import flash.text.TextField;

/**
 * The player bar ("scplayerbar", instance "playerbar"). The skin (the
 * style's template movie) brings the parts as named children: "bg" (drawn
 * for a width of its own, stretched to the bar), "playbtn" and "pausebtn"
 * (one shows at a time), "track" and "fill" (the progress, the track takes
 * clicks to seek), "soundbtn" and "mutebtn", "infobtn" and "fsbtn". A skin
 * may leave parts out. This class lays them out over the movie width: play
 * at the left, then the track, the caption, and the sound, information and
 * full-screen buttons at the right.
 *
 * Label: top$p$width$p$info$p$sound$p$fullscreen$p$caption$p$url$p$, flags
 * "y"/"n".
 */
@:native("scplayerbar")
class PlayerBar extends MovieClip implements MovieSprite {
	public var bg:MovieClip;
	public var playbtn:MovieClip;
	public var pausebtn:MovieClip;
	public var track:MovieClip;
	public var fill:MovieClip;
	public var soundbtn:MovieClip;
	public var mutebtn:MovieClip;
	public var infobtn:MovieClip;
	public var fsbtn:MovieClip;

	/** The y of the bar in the movie. */
	public var top(default, null):Float;
	public var caption(default, null):String;
	public var captionUrl(default, null):String;

	var attached:Bool;
	var movie:MovieBase;
	var barWidth:Float;
	var showInfo:Bool;
	var showSound:Bool;
	var showFullScreen:Bool;
	var muted:Bool;
	var trackWidth:Float;
	var captionText:TextField;

	public function new() {
		super();
		attached = false;
		top = 0;
	}

	/** Reads the label into top, barWidth, the flags and the caption. */
	function readLabel(movie:MovieBase):Void {
		var f = Labels.of(this).split(Labels.FIELD);
		top = Labels.float(f[0]);
		barWidth = Labels.float(f[1], movie.data.width);
		showInfo = Labels.flag(f[2]);
		showSound = Labels.flag(f[3]);
		showFullScreen = Labels.flag(f[4]);
		caption = Labels.decode(f[5]);
		captionUrl = Labels.decode(f[6]);
	}

	public function attach(m:MovieBase):Void {
		if (attached)
			return;
		attached = true;
		movie = m;
		muted = false;
		readLabel(m);
		if (barWidth <= 0)
			barWidth = stage != null ? stage.stageWidth : 640;
		y = top;
		layout();
		Ui.onClick(playbtn, function() movie.playMovie());
		Ui.onClick(pausebtn, function() movie.stopMovie());
		Ui.onClick(soundbtn, function() setMuted(true));
		Ui.onClick(mutebtn, function() setMuted(false));
		Ui.onClick(infobtn, function() movie.toggleInfo());
		Ui.onClick(fsbtn, toggleFullScreen);
		if (track != null) {
			track.buttonMode = true;
			track.addEventListener(MouseEvent.CLICK, function(e:MouseEvent) {
				var ratio = e.localX * track.scaleX / trackWidth;
				movie.gotoMovieFrame(Math.round(Math.max(0, Math.min(1, ratio)) * movie.movieFrames()));
			});
		}
		m.onEveryFrame(update);
		update();
	}

	function height0():Float {
		return bg != null ? bg.height : 30;
	}

	function layout():Void {
		var h = height0();
		var margin = Math.round(h * 0.2);
		if (bg != null) {
			bg.x = 0;
			bg.y = 0;
			bg.width = barWidth;
		}
		var left:Float = margin;
		for (b in [playbtn, pausebtn])
			if (b != null) {
				b.x = margin;
				b.y = Math.round((h - b.height) / 2);
				left = Math.max(left, margin + b.width + margin);
			}
		var right:Float = barWidth - margin;
		right = placeRight(fsbtn, showFullScreen, right, margin, h);
		right = placeRight(infobtn, showInfo, right, margin, h);
		var r1 = placeRight(soundbtn, showSound, right, margin, h);
		placeRight(mutebtn, showSound, right, margin, h);
		right = r1;
		if (caption != "") {
			captionText = Ui.text(caption, Math.max(9, Math.round(h * 0.4)), 0xFFFFFF);
			var maxWidth = barWidth * 0.4;
			if (captionText.width > maxWidth) {
				captionText.autoSize = flash.text.TextFieldAutoSize.NONE;
				captionText.width = maxWidth;
			}
			captionText.x = right - captionText.width;
			captionText.y = Math.round((h - captionText.height) / 2);
			addChild(captionText);
			right = captionText.x - margin;
			if (Url.isSafe(captionUrl)) {
				captionText.mouseEnabled = true;
				captionText.addEventListener(MouseEvent.CLICK, function(_) Url.open(captionUrl, "_blank"));
			}
		}
		trackWidth = Math.max(10, right - left);
		for (t in [track, fill])
			if (t != null) {
				t.x = left;
				t.y = Math.round((h - t.height) / 2);
			}
		if (track != null)
			track.width = trackWidth;
	}

	function placeRight(part:DisplayObject, wanted:Bool, right:Float, margin:Float, h:Float):Float {
		if (part == null)
			return right;
		part.visible = wanted;
		if (!wanted)
			return right;
		part.x = right - part.width;
		part.y = Math.round((h - part.height) / 2);
		return part.x - margin;
	}

	function update():Void {
		var playing = movie.playing && !movie.atEnd() && !movie.inPrelude();
		if (playbtn != null)
			playbtn.visible = !playing;
		if (pausebtn != null)
			pausebtn.visible = playing;
		if (showSound) {
			if (soundbtn != null)
				soundbtn.visible = !muted;
			if (mutebtn != null)
				mutebtn.visible = muted;
		}
		if (fill != null) {
			var total = movie.movieFrames();
			var p = total > 1 ? (movie.movieFrame() - 1) / (total - 1) : 1.0;
			fill.width = Math.max(0.5, Math.min(1, p) * trackWidth);
		}
	}

	function setMuted(on:Bool):Void {
		muted = on;
		SoundMixer.soundTransform = new SoundTransform(on ? 0 : 1);
		update();
	}

	function toggleFullScreen():Void {
		if (stage == null)
			return;
		try {
			stage.displayState = stage.displayState == StageDisplayState.NORMAL ? StageDisplayState.FULL_SCREEN : StageDisplayState.NORMAL;
		} catch (e:Dynamic) {
			Log.warn("full screen refused: " + e);
		}
	}
}
