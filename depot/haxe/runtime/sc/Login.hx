// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.KeyboardEvent;
import flash.events.SecurityErrorEvent;
import flash.net.URLLoader;
import flash.net.URLRequest;
import flash.net.URLRequestMethod;
import flash.net.URLVariables;
import flash.text.TextField;

/**
 * The login form ("sclogin"), on a prelude frame of its own: the movie goes
 * on once the viewer gave the right password.
 *
 * The skin (login1.swf: password only; login2.swf: user name and password)
 * brings the form's picture with the named parts "userbox" (login2),
 * "passbox" and "okbtn"; this class puts input boxes over the box parts, the
 * texts of the label over the form and a message line under the button.
 *
 * Label: fields each followed by "$sc$": the texts "User Name", "Password",
 * "Continue", the play-button flag, the messages for an empty user name, a
 * wrong password, a wrong user name or password, connecting and a failed
 * connection, the method (1 pre-set password, 0 server script), then the
 * password, or the ask-user-name flag, the script's address and its request
 * method (1 GET, 0 POST); then, optionally, a font name.
 *
 * A pre-set password may be given as "sha256:SALT:HASH" (hex; HASH is the
 * SHA-256 of the salt bytes followed by the UTF-8 password), so the movie
 * need not hold the password itself. The server script gets the fields
 * "username" and "password" and answers "1", "ok", "true" or "yes" to let
 * the viewer in. Like every check in the viewer's player, this deters, it
 * does not protect.
 */
@:native("sclogin")
class Login extends MovieClip implements Prelude {
	public var userbox:MovieClip;
	public var passbox:MovieClip;
	public var okbtn:MovieClip;

	var movie:MovieBase;
	var texts:Array<String>;
	var user:TextField;
	var password:TextField;
	var message:TextField;
	var busy:Bool;
	var font:String;

	public function new() {
		super();
	}

	public function begin(m:MovieBase):Void {
		movie = m;
		busy = false;
		texts = [for (f in Labels.of(this).split(Labels.BLOCK_END)) Labels.decode(f)];
		var fontField = serverMethod() ? 13 : 11;
		font = texts.length > fontField && texts[fontField] != "" ? texts[fontField] : null;
		var w = m.data.width > 0 ? m.data.width : m.data.videoWidth;
		var h = m.data.height > 0 ? m.data.height : m.data.videoHeight;
		var b = getBounds(this);
		if (w > 0 && h > 0 && (x == 0 && y == 0)) {
			x = Math.round((w - b.width) / 2 - b.x);
			y = Math.round((2 * h / 3 - b.height) / 2 - b.y - 4);
		}
		if (userbox != null && askUser()) {
			user = box(userbox, false);
			caption(texts[0], userbox);
		} else if (userbox != null)
			userbox.visible = false;
		if (passbox != null) {
			password = box(passbox, true);
			caption(texts[1], passbox);
		}
		if (okbtn != null) {
			var t = Ui.text(texts[2], 12, 0xFFFFFF, font, true);
			t.x = okbtn.x + (okbtn.width - t.width) / 2;
			t.y = okbtn.y + (okbtn.height - t.height) / 2;
			addChild(t);
			Ui.onClick(okbtn, submit);
		}
		message = Ui.text("", 11, 0xC00000, font);
		message.x = b.x + 12;
		message.y = b.y + b.height - 22;
		addChild(message);
		addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent) if (e.keyCode == 13) submit());
		if (stage != null)
			stage.focus = user != null ? user : password;
	}

	function serverMethod():Bool {
		return texts[9] == "0";
	}

	function askUser():Bool {
		return serverMethod() && texts[10] == "1";
	}

	function box(part:MovieClip, secret:Bool):TextField {
		var t = Ui.input(part.width - 4, part.height - 4, secret);
		t.x = part.x + 2;
		t.y = part.y + 2;
		addChild(t);
		return t;
	}

	function caption(text:String, part:MovieClip):Void {
		var t = Ui.text(text, 12, 0x202020, font);
		t.x = part.x;
		t.y = part.y - t.height - 2;
		addChild(t);
	}

	function submit():Void {
		if (busy || movie == null)
			return;
		var pass = password != null ? password.text : "";
		if (!serverMethod()) {
			if (passwordMatches(pass, texts[10]))
				done();
			else
				say(texts[5]);
			return;
		}
		var name = user != null ? user.text : "";
		if (askUser() && StringTools.trim(name) == "") {
			say(texts[4]);
			return;
		}
		var url = texts[11];
		var scheme = Url.scheme(url);
		if (scheme != "http" && scheme != "https") {
			say(texts[8]);
			return;
		}
		var request = new URLRequest(Url.clean(url));
		request.method = texts[12] == "1" ? URLRequestMethod.GET : URLRequestMethod.POST;
		var vars = new URLVariables();
		Reflect.setField(vars, "username", name);
		Reflect.setField(vars, "password", pass);
		request.data = vars;
		var loader = new URLLoader();
		busy = true;
		say(texts[7]);
		loader.addEventListener(Event.COMPLETE, function(_) {
			busy = false;
			var answer = StringTools.trim(Std.string(loader.data)).toLowerCase();
			if (answer == "1" || answer == "ok" || answer == "true" || answer == "yes")
				done();
			else
				say(texts[6]);
		});
		var failed = function(_) {
			busy = false;
			say(texts[8]);
		};
		loader.addEventListener(IOErrorEvent.IO_ERROR, failed);
		loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, failed);
		try {
			loader.load(request);
		} catch (e:Dynamic) {
			failed(null);
		}
	}

	public static function passwordMatches(given:String, expected:String):Bool {
		if (expected == null)
			return false;
		if (expected.substr(0, 7) == "sha256:") {
			var p = expected.split(":");
			if (p.length != 3)
				return false;
			try {
				var salt = haxe.io.Bytes.ofHex(p[1]);
				var text = haxe.io.Bytes.ofString(given);
				var all = haxe.io.Bytes.alloc(salt.length + text.length);
				all.blit(0, salt, 0, salt.length);
				all.blit(salt.length, text, 0, text.length);
				return haxe.crypto.Sha256.make(all).toHex() == p[2].toLowerCase();
			} catch (e:Dynamic) {
				return false;
			}
		}
		return given == expected;
	}

	function say(text:String):Void {
		if (message != null)
			message.text = text == null ? "" : text;
	}

	function done():Void {
		var m = movie;
		movie = null;
		if (m != null)
			m.preludeDone();
	}
}
