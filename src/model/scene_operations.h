// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/click_action.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKBase;
class TKProject;
class TKSlide;

// The event buttons of the main toolbar while an interactive object is the
// event owner: caption, hint and whether the event has content, per event.
struct TKEventButtonState {
    bool visible = false;
    bool down = false;
    // The event has children, clips, a length or an effect.
    bool marked = false;
    std::string caption;
    std::string hint;
};
struct TKEventToolbarState {
    bool visible = false;
    TKEventButtonState buttons[3];
    // Tool buttons that create scene-level things are enabled.
    bool sceneToolsEnabled = true;
};

// The editor around the scenes: the property panel, the side panel, the
// event toolbar, the transition pages and the questions. The main window
// implements it; the neutral defaults let scenes live in tests.
class TKSceneEditorHost {
public:
    virtual ~TKSceneEditorHost() = default;
    virtual void showSceneProperties(TKSlide& slide) { (void)slide; }
    // The object's own property frame (it also has createPropertyFrame).
    virtual void showObjectProperties(TKBase& object) { (void)object; }
    virtual void showMultiSelection(TKSlide& slide) { (void)slide; }
    virtual void showCursorProperties(TKSlide& slide) { (void)slide; }
    virtual void updateEventToolbar(const TKEventToolbarState& state) { (void)state; }
    virtual void refreshSidePanel() {}
    virtual void updateCharacterPanel(TKSlide& slide) { (void)slide; }
    // The transition page of side 0 (in) or 1 (out) for the object, or for
    // the scene when object is null; closing applies it.
    virtual void showTransitionPage(TKSlide& slide, int side, TKBase* object) {
        (void)slide, (void)side, (void)object;
    }
    virtual void closeTransitionPage(TKSlide& slide, int side) { (void)slide, (void)side; }
    // "Are you sure you want to delete ?"; true for Yes.
    virtual bool confirmDeleteObjects() { return true; }
    // After a split: the editor goes to the new scene.
    virtual void showScene(TKSlide& slide) { (void)slide; }
};

// The host scenes use; a null host puts back the neutral one.
void setSceneEditorHost(TKSceneEditorHost* host);
TKSceneEditorHost& sceneEditorHost();

// ---- Scenes ---------------------------------------------------------------------------

// "Copy of <name>", or "Copy (n) of <base>" with the first free n from 2 when
// that is taken or the name already is a copy name.
std::string makeCopyName(const TKProject& project, const std::string& name);

// Every scene of the project re-points its Go To Scene links.
void remapSceneReferences(TKProject& project, const TKConvertArray& convert);

// Pastes the scenes (of `source`, in order) at the end of `target` as
// copies, one scene undo group; for a cut the sources whose copy was made
// are then deleted from `source` (a source whose copy failed stays).
// Answers the number of copies made.
int pasteScenes(TKProject& target, TKProject& source, const std::vector<TKSlide*>& scenes,
                bool cut);

// Appends each other scene to the target in order, then deletes them from
// the project; merging cannot be undone, so the scene undo list is cleared.
// False (nothing done) when a scene's first recording size differs from the
// target's.
bool mergeScenes(TKProject& project, TKSlide& target, const std::vector<TKSlide*>& others,
                 std::string* error = nullptr);

// ---- Object clipboard ----------------------------------------------------------------

// A cut is waiting for its paste, and the undo list that was in use where
// it was cut (compared only, never followed).
bool clipboardCutPending();
void forgetClipboardCut();

} // namespace sc
