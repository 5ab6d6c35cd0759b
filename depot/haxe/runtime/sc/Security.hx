// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.DisplayObject;
import flash.display.MovieClip;

/**
 * Expiry date and domain lock ("scsecurity"), on a prelude frame of its own.
 * Label blocks, each present when its protection is on:
 * "ed|year,month-1,day,action,url$sc$" (the movie plays up to and including
 * that day) and "dl|domain,action,url$sc$" (the movie plays when its file
 * comes from that host or one below it). Action 0 shows the message picture
 * the build put into the sprite (the expiry one first), action 1 opens the
 * address instead. A movie that passes goes on at once. These checks run in
 * the viewer's player: they deter, they do not protect.
 */
@:native("scsecurity")
class Security extends MovieClip implements Prelude {
	public function new() {
		super();
	}

	public function begin(movie:MovieBase):Void {
		var label = Labels.of(this);
		var ed = Labels.block(label, "ed");
		var dl = Labels.block(label, "dl");
		var pictures = [for (i in 0...numChildren) getChildAt(i)];
		var failed = false;
		var next = 0;
		if (ed != null) {
			var f = ed.split(",");
			var action = Labels.int(f[3], 0);
			var picture:DisplayObject = action == 0 ? pictures[next++] : null;
			var ok = !expired(Labels.int(f[0], 9999), Labels.int(f[1], 0), Labels.int(f[2], 1));
			failed = failed || react(ok, action, Labels.decode(f[4]), picture);
		}
		if (dl != null) {
			var f = dl.split(",");
			var action = Labels.int(f[1], 0);
			var picture:DisplayObject = action == 0 ? pictures[next++] : null;
			var ok = hostAllowed(hostOf(loaderInfo != null ? loaderInfo.url : ""), Labels.decode(f[0]));
			failed = failed || react(ok, action, Labels.decode(f[2]), picture);
		}
		if (!failed)
			movie.preludeDone();
	}

	/** Shows or hides the block's picture; opens its address when the check failed with action 1. Returns whether it failed. */
	static function react(ok:Bool, action:Int, url:String, picture:DisplayObject):Bool {
		if (picture != null)
			picture.visible = !ok;
		if (!ok && action == 1)
			Url.open(url, "_self");
		return !ok;
	}

	static function expired(year:Int, month0:Int, day:Int):Bool {
		var dayAfter = new Date(year, month0, day + 1, 0, 0, 0);
		return Date.now().getTime() >= dayAfter.getTime();
	}

	/** The host of an address, in lower case, without port and user. */
	public static function hostOf(url:String):String {
		var u = Url.clean(url);
		var start = u.indexOf("://");
		if (start < 0)
			return "";
		u = u.substr(start + 3);
		for (stop in ["/", "?", "#"]) {
			var at = u.indexOf(stop);
			if (at >= 0)
				u = u.substr(0, at);
		}
		var at = u.lastIndexOf("@");
		if (at >= 0)
			u = u.substr(at + 1);
		var colon = u.lastIndexOf(":");
		if (colon >= 0 && u.indexOf("]") < colon)
			u = u.substr(0, colon);
		return u.toLowerCase();
	}

	/** Whether `host` is the lock's domain (given as a host or an address, "www." ignored) or lies below it. */
	public static function hostAllowed(host:String, domain:String):Bool {
		var d = Url.clean(domain).toLowerCase();
		if (d.indexOf("://") >= 0)
			d = hostOf(d);
		else {
			var slash = d.indexOf("/");
			if (slash >= 0)
				d = d.substr(0, slash);
			var colon = d.indexOf(":");
			if (colon >= 0)
				d = d.substr(0, colon);
		}
		if (d.substr(0, 4) == "www.")
			d = d.substr(4);
		var h = host.substr(0, 4) == "www." ? host.substr(4) : host;
		if (d == "" || h == "")
			return false;
		return h == d || (h.length > d.length && h.substr(h.length - d.length - 1) == "." + d);
	}
}
