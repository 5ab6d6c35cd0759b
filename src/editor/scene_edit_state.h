// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/edit_state.h"

#include <vector>

namespace sc {

class TKClipboard;
class TKSlide;

// What the editor keeps of one scene: the current object, the event
// timeline shown and whether a preview plays; and the selection of the level
// shown, with the clipboard commands on it. The editor installs it on the
// scene (TKSlide::setEditState) and removes it before either goes.
class TKSceneEditState : public TKEditState {
public:
    TKSceneEditState(TKSlide& slide, TKClipboard& clipboard)
        : m_slide(slide), m_clipboard(clipboard) {}

    TKSlide& slide() const { return m_slide; }

    // --- TKEditState ---
    TKBase* currentObject() const override { return m_currentObject; }
    void selectObject(TKBase* object) override { m_currentObject = object; }
    TKBase* eventOwner() const override { return m_eventOwner; }
    void setEventOwner(TKBase* owner) override;
    int eventKind() const override { return m_eventKind; }
    void setEventKind(int kind) override { m_eventKind = m_eventOwner ? kind : 0; }
    bool playing() const override { return m_playing; }
    void setPlaying(bool playing) override { m_playing = playing; }
    void putOnClipboard(const std::vector<TKBase*>& objects, bool cut) override;
    void framesRemoved() override;
    void objectGoing(TKBase& object) override;

    // --- selection of the level shown ---
    // The object lives on the level shown: a child of the event shown, or
    // a scene-level object while the scene's own timeline shows.
    bool onLevelShown(const TKBase& object) const;
    // The selected objects of the level shown, in layer order.
    std::vector<TKBase*> selectedObjects() const;
    bool hasSelection() const;
    // Two or more selected objects are shown in the editor.
    bool hasMultipleSelection() const;
    // What the selection made current.
    enum class SelectionShown { CursorMotion, Scene, EventOwner, Object, Several };
    struct SelectionResult {
        SelectionShown shown = SelectionShown::Scene;
        // Another object became the current one.
        bool currentChanged = false;
    };
    // Makes the one selected object of the level shown current (and the
    // event owner when it has events), or none for no or several objects or
    // a selected cursor motion.
    SelectionResult applySelection();

    // --- clipboard ---
    // Puts the selected objects of the level shown aside.
    void copyObjects(bool cut);
    // Pastes what was put aside into the level shown. A cut pasted where it
    // was cut (the same undo list in use) stays where it is and the
    // clipboard empties; a cut pasted elsewhere leaves its scene.
    void pasteObjects();
    // Deletes the selected objects of the level shown as one undo group; the
    // event owner becomes current while an event is edited. False (nothing
    // done) when the scene has no objects.
    bool deleteSelectedObjects();
    // Deletes the current object, or the selected ones when there is none.
    bool deleteCurrentObject();

private:
    TKSlide& m_slide;
    TKClipboard& m_clipboard;
    TKBase* m_currentObject = nullptr;
    TKBase* m_eventOwner = nullptr;
    int m_eventKind = 0;
    bool m_playing = false;
};

} // namespace sc
