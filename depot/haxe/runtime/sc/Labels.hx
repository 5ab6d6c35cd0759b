// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;

/** One block of a parameter label: "tag|" body "$sc$". */
typedef LabelBlock = {
	var tag:String;
	var body:String;
}

/**
 * Reading the parameter labels the movie build writes: blocks "tag|" ...
 * "$sc$", fields separated by "$p$" or ",", author texts in their escaped
 * form (see decode). Only native string operations are used, so the
 * functions also work in constructors that run before Haxe's runtime.
 */
class Labels {
	public static inline var BLOCK_END = "$sc$";
	public static inline var FIELD = "$p$";
	public static inline var ESCAPE_MARK = "$e$";

	/** The label of a one-frame sprite (its first label), or "". */
	public static function of(clip:MovieClip):String {
		if (clip == null)
			return "";
		var labels = clip.currentLabels;
		if (labels != null && labels.length > 0)
			return labels[0].name;
		var label = clip.currentLabel;
		return label == null ? "" : label;
	}

	/**
	 * The blocks of a label in order. Empty "$sc$" between blocks (the end
	 * action block of the movie data ends with two) are skipped; text after
	 * the last block end is ignored.
	 */
	public static function blocks(label:String):Array<LabelBlock> {
		var out:Array<LabelBlock> = [];
		if (label == null)
			return out;
		var pos = 0;
		while (pos < label.length) {
			while (label.substr(pos, 4) == BLOCK_END)
				pos += 4;
			var bar = label.indexOf("|", pos);
			if (bar < 0)
				break;
			var end = label.indexOf(BLOCK_END, bar + 1);
			if (end < 0)
				end = label.length;
			out.push({tag: label.substring(pos, bar), body: label.substring(bar + 1, end)});
			pos = end + 4;
		}
		return out;
	}

	/** The body of the first block with this tag, or null. */
	public static function block(label:String, tag:String):String {
		for (b in blocks(label))
			if (b.tag == tag)
				return b.body;
		return null;
	}

	/** The fields of a text split at every separator, left to right. */
	public static function fields(text:String, separator:String):Array<String> {
		if (text == null)
			return [];
		return text.split(separator);
	}

	/** The text of a label field: author texts arrive escaped by the writer. */
	public static function decode(text:String):String {
		if (text == null)
			return "";
		if (text.substr(0, 3) != ESCAPE_MARK)
			return text;
		var body = text.substr(3);
		var out = new StringBuf();
		var i = 0;
		while (i < body.length) {
			var c = body.charAt(i);
			if (c == "%" && i + 3 <= body.length) {
				var code = body.substr(i + 1, 2).toUpperCase();
				var plain = code == "25" ? "%" : code == "24" ? "$" : code == "7C" ? "|" : code == "2C" ? "," : null;
				if (plain != null) {
					out.add(plain);
					i += 3;
					continue;
				}
			}
			out.add(c);
			i++;
		}
		return out.toString();
	}

	/** A decimal number of a field; `fallback` when it is none. */
	public static function int(text:String, fallback:Int = 0):Int {
		if (text == null)
			return fallback;
		var v:Float = untyped __global__["parseFloat"](text);
		if (v != v)
			return fallback;
		return Std.int(v);
	}

	/** A number of a field; `fallback` when it is none. */
	public static function float(text:String, fallback:Float = 0):Float {
		if (text == null)
			return fallback;
		var v:Float = untyped __global__["parseFloat"](text);
		return v != v ? fallback : v;
	}

	/** A colour written as "0xRRGGBB", "RRGGBB" or "#RRGGBB". */
	public static function color(text:String, fallback:Int = 0):Int {
		if (text == null)
			return fallback;
		var t = StringTools.trim(text);
		if (t.substr(0, 2).toLowerCase() == "0x")
			t = t.substr(2);
		else if (t.charAt(0) == "#")
			t = t.substr(1);
		var v:Float = untyped __global__["parseInt"](t, 16);
		return v != v ? fallback : Std.int(v);
	}

	/** A flag written "y"/"n" or "1"/"0". */
	public static function flag(text:String):Bool {
		return text == "y" || text == "1" || text == "Y";
	}
}
