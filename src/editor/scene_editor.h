// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/clipboard.h"
#include "editor/scene_edit_state.h"
#include "editor/scene_editor_host.h"
#include "model/project_observer.h"
#include "model/scene_position.h"
#include "timeline/scene_timeline_binding.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sc {

class TKSceneTimeline;

// The event toolbar for the scene's event owner and the event it shows.
TKEventToolbarState eventToolbarState(const TKSlide& slide);

// The scene editor: it asks the author's questions before it calls the
// scene, and shows the panels and the event toolbar after. It keeps the
// edit state of every scene it displayed or edited, and hears its facts,
// until the scene goes; and the one clipboard of the scenes.
class TKSceneEditor : public TKSlideObserver {
public:
    explicit TKSceneEditor(TKSceneEditorHost& host) : m_host(host) {}
    ~TKSceneEditor() override;
    TKSceneEditor(const TKSceneEditor&) = delete;
    TKSceneEditor& operator=(const TKSceneEditor&) = delete;

    // Hears the scene's facts and keeps its edit state from now on.
    void watch(TKSlide& slide);
    // The scene's edit state, installed on the scene on first use.
    TKSceneEditState& editState(TKSlide& slide);
    TKClipboard& clipboard() { return m_clipboard; }
    const TKClipboard& clipboard() const { return m_clipboard; }
    // The scene's side of the timeline, made on first use; it lasts as long
    // as the scene and keeps the scene's timeline scroll between showings.
    TKSceneTimelineBinding& timelineBinding(TKSlide& slide);
    // Releases the timeline when the scene has it.
    void detachTimeline(const TKSlide& slide);

    // Makes the scene the shown one: timeline, canvas, length and panel.
    void display(TKSlide& slide, TKSceneTimeline& timeline);
    // Makes the selection current and shows its panel and the event
    // toolbar; also what the editor does when the scene tells of a new
    // selection.
    void selectionChanged(TKSlide& slide) override;
    void updateEventToolbar(TKSlide& slide);
    // Copy, Cut and Paste of the scene's selected objects (as its edit
    // state does them).
    void copyObjects(TKSlide& slide, bool cut);
    void pasteObjects(TKSlide& slide);
    // Deletes the selected objects after the author said yes.
    void deleteSelectedObjects(TKSlide& slide);
    // Deletes the current object (else the selection) after the author said
    // yes.
    void deleteCurrentObject(TKSlide& slide);
    // Keeps the scene's frame and the event it shows, and leaves the event;
    // restorePosition goes back there.
    void savePosition(TKSlide& slide);
    void restorePosition(TKSlide& slide);

    // --- TKSlideObserver ---
    void slideDestroyed(TKSlide& slide) override;
    void cursorMotionDeselected(TKSlide& slide) override;
    void timedItemsChanged(TKSlide& slide) override;
    void transitionDropDownOpened(TKSlide& slide, int side) override;
    void transitionDropDownClosed(TKSlide& slide, int side) override;
    void sceneSplit(TKSlide& slide, TKSlide& fresh) override;
    void textEditingChanged(TKSlide& slide, TKBase& object, bool editing) override {
        (void)slide;
        m_host.textEditingChanged(object, editing);
    }

private:
    // Shows the panel of what the scene has current after a delete.
    void showCurrent(TKSlide& slide);

    TKSceneEditorHost& m_host;
    // First: the edit states point at it.
    TKClipboard m_clipboard;
    std::map<const TKSlide*, std::unique_ptr<TKSceneEditState>> m_states;
    std::vector<TKSlide*> m_watched;
    std::map<const TKSlide*, TKScenePosition> m_saved;
    std::map<const TKSlide*, std::unique_ptr<TKSceneTimelineBinding>> m_bindings;
};

} // namespace sc
