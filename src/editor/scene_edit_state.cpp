// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/scene_edit_state.h"

#include "common/bitmap_layer.h"
#include "editor/clipboard.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/slide.h"

namespace sc {

namespace {

// Holds what is current in one scene and works out from the selection what that should be.
// applySelection filters the selected objects down to the level shown, sets the current object
// and, on the scene level, the event owner, then returns what to display; displaying it is left to
// the caller. The clipboard and delete commands work on the same filtered list. The object
// pointers are not owned, so objectGoing has to hear of an object before it is destroyed.
void repaint(TKSlide& slide) {
    if (T3DLayerCanvas* shown = slide.canvas())
        shown->repaint();
}

} // namespace

// Together with setEventKind this keeps one rule: without an owner the kind is 0. A new owner
// keeps the old kind, so a caller that changes owners sets the kind afterwards.
void TKSceneEditState::setEventOwner(TKBase* owner) {
    m_eventOwner = owner;
    if (!owner)
        m_eventKind = 0;
}

void TKSceneEditState::putOnClipboard(const std::vector<TKBase*>& objects, bool cut) {
    m_clipboard.putObjects(m_slide, objects, cut);
}

void TKSceneEditState::framesRemoved() {
    m_clipboard.clear();
}

// The clipboard is told even when the object is neither current nor owner, because it holds object
// pointers of its own.
void TKSceneEditState::objectGoing(TKBase& object) {
    if (m_currentObject == &object)
        m_currentObject = nullptr;
    if (m_eventOwner == &object) {
        m_eventOwner = nullptr;
        m_eventKind = 0;
    }
    m_clipboard.forget(object);
}

// ---- Selection ------------------------------------------------------------------------

bool TKSceneEditState::onLevelShown(const TKBase& object) const {
    // Both owner and number must match: while event 2 of an object is shown, the children of its
    // event 1 are off the level.
    if (m_slide.isEditingEvent())
        return object.eventOwner() == m_eventOwner && object.eventNumber() == m_eventKind;
    return !object.eventOwner();
}

std::vector<TKBase*> TKSceneEditState::selectedObjects() const {
    std::vector<TKBase*> selected;
    const TKLayersCollection& layers = m_slide.layers();
    for (int i = 0; i < layers.count(); ++i)
        if (TKBase* o = layers.getItem(i); o->selected() && onLevelShown(*o))
            selected.push_back(o);
    return selected;
}

bool TKSceneEditState::hasSelection() const {
    // A current object decides the answer alone; the layers are searched only when there is none.
    if (m_currentObject)
        return onLevelShown(*m_currentObject);
    return !selectedObjects().empty();
}

bool TKSceneEditState::hasMultipleSelection() const {
    int count = 0;
    const TKLayersCollection& layers = m_slide.layers();
    for (int i = 0; i < layers.count(); ++i)
        if (const TKBase* o = layers.getItem(i); o->selected() && o->shownInEditor())
            ++count;
    return count >= 2;
}

TKSceneEditState::SelectionResult TKSceneEditState::applySelection() {
    SelectionResult result;
    // A selected cursor group, index 0 or higher, takes precedence over selected objects. The
    // event owner and kind stay as they are.
    if (m_slide.cursors().selectedGroup() >= 0) {
        m_currentObject = nullptr;
        result.shown = SelectionShown::CursorMotion;
        return result;
    }
    const bool eventLevel = m_slide.isEditingEvent();
    int count = 0;
    TKBase* last = nullptr;
    // Objects hidden in the editor do not count: with three selected and two of them hidden, count
    // is 1 and the third becomes current.
    for (TKBase* o : selectedObjects())
        if (o->shownInEditor()) {
            ++count;
            last = o;
        }
    if (count == 0) {
        m_currentObject = nullptr;
        if (eventLevel) {
            result.shown = SelectionShown::EventOwner;
        } else {
            setEventOwner(nullptr);
            result.shown = SelectionShown::Scene;
        }
    } else if (count == 1) {
        result.shown = SelectionShown::Object;
        if (m_currentObject != last) {
            m_currentObject = last;
            last->setSelected(true);
            result.currentChanged = true;
        }
        // Only the scene level lets the selection choose the owner. Inside an event a new owner
        // would make onLevelShown reject the very objects selected there.
        if (!eventLevel) {
            setEventOwner(last->hasEvents() ? last : nullptr);
            setEventKind(0);
        }
        repaint(m_slide);
    } else {
        m_currentObject = nullptr;
        result.shown = SelectionShown::Several;
        if (!eventLevel)
            setEventOwner(nullptr);
    }
    return result;
}

// ---- Clipboard and delete ---------------------------------------------------------------

void TKSceneEditState::copyObjects(bool cut) {
    if (m_slide.layers().count() == 0)
        return;
    m_clipboard.putObjects(m_slide, selectedObjects(), cut);
}

void TKSceneEditState::pasteObjects() {
    if (m_clipboard.cut() && m_clipboard.cutUndoList() == &m_slide.getUndoList()) {
        m_clipboard.clear();
        return;
    }
    if (!m_clipboard.hasObjects(m_slide.isEditingEvent()))
        return;
    const bool cut = m_clipboard.cut();
    // Copied by value, so the list survives the clear below.
    const std::vector<TKBase*> sources = m_clipboard.objects();
    // A cut is pasted once: its sources go with the paste.
    if (cut)
        m_clipboard.clear();
    m_slide.pasteObjects(sources, cut);
}

// An empty selection in a scene that has objects still returns true, and the current object is set
// anew all the same.
bool TKSceneEditState::deleteSelectedObjects() {
    if (m_slide.layers().count() == 0)
        return false;
    const bool eventLevel = m_slide.isEditingEvent();
    m_slide.deleteObjects(selectedObjects());
    // The owner itself may have gone with what was deleted.
    m_currentObject = eventLevel ? m_eventOwner : nullptr;
    return true;
}

bool TKSceneEditState::deleteCurrentObject() {
    TKBase* object = m_currentObject;
    if (!object)
        return deleteSelectedObjects();
    // Read before the delete, which may take the owner away.
    const bool eventLevel = m_slide.isEditingEvent();
    m_slide.deleteObjects({object});
    m_currentObject = eventLevel ? m_eventOwner : nullptr;
    return true;
}

} // namespace sc
