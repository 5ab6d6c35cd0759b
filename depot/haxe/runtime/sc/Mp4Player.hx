// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.events.NetStatusEvent;
import flash.media.Video;
import flash.net.NetConnection;
import flash.net.NetStream;

/**
 * Main timeline of the video player shell ("scmp4player"): after the
 * prelude frames, frame "F0" places the loader, bar, video holder, click
 * area, big play button and menu, frame "loop" holds them while the video
 * plays, and the closing frame (when there is one) adds the replay button.
 * The video is the file named by "vn|" with ".mp4", beside the movie, shown
 * at the "vs|" size in "tmpvideo". Movie frames are video frames at 30 per
 * second; Go To Scene targets of the menu are video frames already.
 */
@:native("scmp4player")
class Mp4Player extends MovieBase {
	static inline var FPS = 30;

	var stream:NetStream;
	var video:Video;
	var started:Bool;
	var ended:Bool;
	var duration:Float;
	var loopFrame:Int;

	public function new() {
		super();
		started = false;
		ended = false;
		duration = 0;
		start();
	}

	override function arriveAtContent():Void {
		if (stream != null)
			return;
		loopFrame = currentFrame;
		for (l in currentLabels)
			if (l.name == "loop")
				loopFrame = l.frame;
		if (loopFrame != currentFrame) {
			gotoAndStop(loopFrame);
			attachSprites();
		}
		playing = false;
		if (mcloader != null)
			mcloader.visible = false;
		try {
			var connection = new NetConnection();
			connection.connect(null);
			stream = new NetStream(connection);
			stream.client = {onMetaData: function(info:Dynamic) duration = Labels.float(Std.string(info.duration), 0)};
			stream.addEventListener(NetStatusEvent.NET_STATUS, onStatus);
			video = new Video(data.videoWidth > 0 ? data.videoWidth : 320, data.videoHeight > 0 ? data.videoHeight : 240);
			video.attachNetStream(stream);
			if (tmpvideo != null)
				tmpvideo.addChild(video);
			else
				addChildAt(video, 0);
		} catch (e:Dynamic) {
			Log.warn("no video: " + e);
			stream = null;
		}
	}

	function onStatus(e:NetStatusEvent):Void {
		var code:String = e.info.code;
		switch (code) {
			case "NetStream.Buffer.Empty":
				if (mcloader != null && playing)
					mcloader.visible = true;
			case "NetStream.Buffer.Full", "NetStream.Play.Start":
				if (mcloader != null)
					mcloader.visible = false;
			case "NetStream.Play.Stop":
				videoEnded();
			case "NetStream.Play.StreamNotFound", "NetStream.Play.Failed":
				Log.warn("the video " + data.videoName + ".mp4 cannot be played: " + code);
				if (mcloader != null)
					mcloader.visible = false;
		}
	}

	function videoEnded():Void {
		ended = true;
		playing = false;
		if (currentFrame < totalFrames && totalFrames > loopFrame) {
			gotoAndStop(totalFrames);
			attachSprites();
		}
		movieEnded();
	}

	override public function movieFrame():Int {
		return stream == null ? 1 : Math.round(stream.time * FPS) + 1;
	}

	override public function movieFrames():Int {
		return duration > 0 ? Math.round(duration * FPS) : 1;
	}

	override public function gotoMovieFrame(frame:Int):Bool {
		if (stream == null || inPrelude())
			return false;
		if (!started)
			playMovie();
		leaveEnd();
		stream.seek(Math.max(0, (frame - 1) / FPS));
		return true;
	}

	override public function gotoScene(index:Int, frame:Int):Bool {
		return gotoMovieFrame(frame);
	}

	override public function playMovie():Void {
		if (stream == null)
			return;
		playing = true;
		if (tmpbtn != null)
			tmpbtn.visible = false;
		if (!started) {
			started = true;
			stream.play(data.videoName + ".mp4");
			return;
		}
		if (ended) {
			replay();
			return;
		}
		stream.resume();
	}

	override public function stopMovie():Void {
		playing = false;
		if (stream != null && started)
			stream.pause();
	}

	override public function replay():Void {
		if (stream == null)
			return;
		leaveEnd();
		playing = true;
		if (!started) {
			playMovie();
			return;
		}
		stream.seek(0);
		stream.resume();
	}

	function leaveEnd():Void {
		if (ended) {
			ended = false;
			if (currentFrame != loopFrame) {
				gotoAndStop(loopFrame);
				attachSprites();
			}
		}
	}

	override public function contentHasSound():Bool {
		return playing;
	}

	override public function atEnd():Bool {
		return ended;
	}
}
