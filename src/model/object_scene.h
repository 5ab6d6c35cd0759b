// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/edit_state.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace sc {

class TKContext;

class T3DLayerCanvas;
class T3DLayerList;
class TKBase;
class TKObjectRegistry;

// The undo list of one event timeline. The undo code supplies the type; an
// object only owns its three lists.
class TKEventUndo {
public:
    virtual ~TKEventUndo() = default;
};

// Edits of the object menu that reach the scene's undo list and views.
enum class TKObjectEdit : uint8_t { Delete, Duplicate };

// What a slide object needs of the scene that owns it (and, through the
// scene, of its project and the editor around it). The scene implements it.
class TKObjectScene {
public:
    virtual ~TKObjectScene() = default;

    // --- layers ---
    // The scene's layer list, in drawing order. It owns every object of the
    // scene, the children of events included.
    virtual T3DLayerList& layerList() = 0;
    // Takes a new object and appends it (topmost). Answers the object.
    virtual TKBase* adoptObject(std::unique_ptr<TKBase> object) = 0;
    // Removes the object from the layer list and frees it.
    virtual void deleteObject(TKBase& object) = 0;
    // The canvas that draws the layers; null when none is shown.
    virtual T3DLayerCanvas* canvas() const { return nullptr; }
    // Kinds that objects of this scene are made of.
    virtual const TKObjectRegistry& objectRegistry() const;

    // --- project ---
    // The program's settings and folders, as the project was given them.
    virtual const TKContext& context() const = 0;
    virtual int movieWidth() const = 0;
    virtual int movieHeight() const = 0;
    virtual std::filesystem::path workingFolder() const = 0;
    // A new number for a snapshot file name ("u" + n + ".sc").
    virtual int nextSnapshotNumber() = 0;
    // Default object duration in seconds, from the settings.
    virtual int objectDurationSeconds() const { return 2; }

    // --- editing state ---
    // What the editor keeps of the scene (TKEditState); the headless answers
    // while no editor shows it.
    virtual TKEditState& editState() const = 0;
    TKBase* currentObject() const { return editState().currentObject(); }
    // Makes the object current (null: none, the scene shows its own panel).
    void selectObject(TKBase* object) { editState().selectObject(object); }
    // The interactive object whose event timeline is edited, and the event
    // (1..3, 0 when the scene's own timeline is shown).
    TKBase* eventOwner() const { return editState().eventOwner(); }
    void setEventOwner(TKBase* owner) { editState().setEventOwner(owner); }
    int eventKind() const { return editState().eventKind(); }
    void setEventKind(int kind) { editState().setEventKind(kind); }
    // An event's timeline is shown, not the scene's.
    bool isEditingEvent() const;
    // The canvas shows the scene as it plays (a preview runs): clicks,
    // view turns and the character's fades are drawn.
    bool playing() const { return editState().playing(); }
    void setPlaying(bool playing) { editState().setPlaying(playing); }
    // The timeline's playhead frame.
    virtual int timelinePlayhead() const = 0;

    // --- editor around the scene ---
    // Records an undo step (as a new group) for the object of a delete or the
    // copy of a duplicate, before the edit is carried out.
    virtual void addObjectUndo(TKObjectEdit edit, TKBase& object) { (void)edit, (void)object; }
    // After an edit: blur images, scene length, timeline and the modified
    // flag are brought up to date.
    virtual void objectsEdited(TKObjectEdit edit) { (void)edit; }
    // An undo list for one event timeline of an object.
    virtual std::unique_ptr<TKEventUndo> createEventUndo(TKBase& owner, int event) {
        (void)owner, (void)event;
        return nullptr;
    }
    // Shows the object's property frame in the property panel.
    virtual void createPropertyFrame(TKBase& object) { (void)object; }
    // Text editing of the object started or ended: the editor (in place or
    // separate) opens or applies and closes. Tells the edit state.
    virtual void textEditingChanged(TKBase& object, bool editing) {
        editState().textEditingChanged(object, editing);
    }
    virtual void repaintCanvas() {}
};

} // namespace sc
