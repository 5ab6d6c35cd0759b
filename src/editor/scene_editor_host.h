// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sc {

class TKBase;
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

    bool operator==(const TKEventButtonState&) const = default;
};
struct TKEventToolbarState {
    bool visible = false;
    TKEventButtonState buttons[3];
    // Tool buttons that create scene-level things are enabled.
    bool sceneToolsEnabled = true;

    bool operator==(const TKEventToolbarState&) const = default;
};

// The windows around the scene editor: the property panel, the side panel,
// the event toolbar, the transition pages and the questions. The main window
// implements it; the neutral defaults let the editor live in tests.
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
    // Text editing of the object started (the editor opens) or ended (the
    // editor writes the text back and closes).
    virtual void textEditingChanged(TKBase& object, bool editing) { (void)object, (void)editing; }
    // After a split: the editor goes to the new scene.
    virtual void showScene(TKSlide& slide) { (void)slide; }
};

} // namespace sc
