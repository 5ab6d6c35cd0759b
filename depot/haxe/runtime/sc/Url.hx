// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.net.URLRequest;

/**
 * Opening the addresses that labels carry (author actions, captions,
 * watermark and information links, redirects). Only http, https and mailto
 * addresses and relative ones are opened: a javascript:, file: or any other
 * scheme never reaches the browser through these, whatever the label says.
 */
class Url {
	#if sc_test_hooks
	/** Every address opened, with its window. */
	public static var opened:Array<Array<String>> = [];
	#end

	/** The address as it is opened: without blanks and control characters at its ends, and without tabs and line breaks inside (browsers drop those too). */
	public static function clean(url:String):String {
		if (url == null)
			return "";
		var out = new StringBuf();
		for (i in 0...url.length) {
			var c = url.charCodeAt(i);
			if (c == 9 || c == 10 || c == 13)
				continue;
			out.addChar(c);
		}
		var s = out.toString();
		var a = 0, b = s.length;
		while (a < b && s.charCodeAt(a) <= 32)
			a++;
		while (b > a && s.charCodeAt(b - 1) <= 32)
			b--;
		return s.substring(a, b);
	}

	/** The address's scheme in lower case, or "" for a relative address. */
	public static function scheme(url:String):String {
		var u = clean(url);
		var colon = u.indexOf(":");
		if (colon < 0)
			return "";
		for (stop in ["/", "?", "#"]) {
			var at = u.indexOf(stop);
			if (at >= 0 && at < colon)
				return "";
		}
		return u.substr(0, colon).toLowerCase();
	}

	public static function isSafe(url:String):Bool {
		var u = clean(url);
		if (u == "")
			return false;
		for (i in 0...u.length)
			if (u.charCodeAt(i) < 32)
				return false;
		var s = scheme(u);
		return s == "" || s == "http" || s == "https" || s == "mailto";
	}

	/** One of the four window names; anything else opens a new window. */
	public static function target(name:String):String {
		return switch (name) {
			case "_self", "_blank", "_parent", "_top": name;
			default: "_blank";
		}
	}

	/** Opens the address when it is safe; false when it was refused or failed. */
	public static function open(url:String, window:String):Bool {
		if (!isSafe(url)) {
			Log.warn("address refused: " + url);
			return false;
		}
		#if sc_test_hooks
		opened.push([clean(url), target(window)]);
		#end
		try {
			flash.Lib.getURL(new URLRequest(clean(url)), target(window));
			return true;
		} catch (e:Dynamic) {
			Log.warn("cannot open " + url + ": " + e);
			return false;
		}
	}

	/** Opens a mail to the address ("mailto:" is added when missing). */
	public static function mail(address:String):Bool {
		var a = clean(address);
		if (a == "")
			return false;
		if (scheme(a) != "mailto")
			a = "mailto:" + a;
		return open(a, "_self");
	}
}
