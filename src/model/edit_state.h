// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace sc {

class TKBase;

// What an editor keeps of a scene it shows: the current object, the event
// timeline shown, whether a preview plays, and the clipboard its objects go
// to. The editor installs one on each scene it edits; a scene without one
// answers as a document alone: no current object, the scene's own timeline,
// not playing, nothing put aside. Every member is that answer by default.
class TKEditState {
public:
    virtual ~TKEditState() = default;

    // The object whose panel shows (null: none, the scene's panel).
    virtual TKBase* currentObject() const { return nullptr; }
    virtual void selectObject(TKBase* object) { (void)object; }
    // The interactive object whose event timeline is shown, and the event
    // (1..3; 0 while the scene's own timeline is shown). A null owner also
    // leaves the event; a kind without an owner stays 0.
    virtual TKBase* eventOwner() const { return nullptr; }
    virtual void setEventOwner(TKBase* owner) { (void)owner; }
    virtual int eventKind() const { return 0; }
    virtual void setEventKind(int kind) { (void)kind; }
    // A preview of the scene runs on the canvas.
    virtual bool playing() const { return false; }
    virtual void setPlaying(bool playing) { (void)playing; }

    // Copy or Cut of the object menu: the objects (of the level shown) are
    // put aside for a paste.
    virtual void putOnClipboard(const std::vector<TKBase*>& objects, bool cut) {
        (void)objects, (void)cut;
    }
    // Frames were taken out of the scene or it was split: what was put
    // aside would land elsewhere, so it is dropped.
    virtual void framesRemoved() {}
    // The object is being freed: nothing may keep pointing at it.
    virtual void objectGoing(TKBase& object) { (void)object; }
    // Text editing of the object started or ended: the editor (in place or
    // separate) opens, or applies and closes.
    virtual void textEditingChanged(TKBase& object, bool editing) { (void)object, (void)editing; }
};

// The answers of a scene no editor shows (shared, it keeps nothing).
TKEditState& headlessEditState();

} // namespace sc
