// SPDX-License-Identifier: GPL-3.0-or-later
package sc;

import flash.display.MovieClip;
import flash.events.Event as FlashEvent;

/**
 * What buttons and click zones share: the twin sprite (one sprite sits in
 * the scene's screen layer, its twin in the layer that moves with the
 * recording; each label ends with its own and its twin's character id) and
 * firing an event in both, so children on either side show. The owner that
 * takes the viewer's input runs the action.
 */
class Interactive extends MovieClip {
	static var byId:Map<String, Interactive>;

	var ownId:String;
	var twinId:String;
	var ready:Bool;

	public function new() {
		super();
		// The events are placed on frame 2; the sprite never plays on.
		gotoAndStop(2);
		addEventListener(FlashEvent.ADDED_TO_STAGE, onAdded);
		addEventListener(FlashEvent.REMOVED_FROM_STAGE, onRemoved);
	}

	/** Reads the ids from the label's fields (own id second to last). */
	function readIds(fields:Array<String>):Void {
		var n = fields.length;
		// The label ends with "own$p$twin$sc$" or "own,twin".
		var last = fields[n - 1];
		var end = last.indexOf(Labels.BLOCK_END);
		if (end >= 0)
			last = last.substr(0, end);
		twinId = last;
		ownId = n > 1 ? fields[n - 2] : "";
	}

	/**
	 * Takes the named children into use; false while they are not there
	 * yet (tried in the constructor and again when added to the stage).
	 */
	function setup():Bool {
		return true;
	}

	function trySetup():Void {
		if (!ready)
			ready = setup();
	}

	function onAdded(_):Void {
		trySetup();
		if (byId == null)
			byId = new Map();
		if (ownId != null && ownId != "")
			byId.set(ownId, this);
	}

	function onRemoved(_):Void {
		if (byId != null && ownId != null && byId.get(ownId) == this)
			byId.remove(ownId);
	}

	function twin():Interactive {
		return byId == null || twinId == null ? null : byId.get(twinId);
	}

	/** The event at position `index` of this sprite's events (null when none). */
	function eventAt(index:Int):Event {
		var events = Event.childrenOf(this);
		return index < events.length ? events[index] : null;
	}

	/** Fires event `index` here with its action and in the twin without. */
	function fireEvent(index:Int):Void {
		var other = twin();
		if (other != null) {
			var e = other.eventAt(index);
			if (e != null)
				e.fire(false);
		}
		var own = eventAt(index);
		if (own != null)
			own.fire(true);
	}
}
