// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/scene_editor.h"

#include "common/frame_store.h"
#include "model/canvas/slide_canvas.h"
#include "model/object_base.h"
#include "model/object_event.h"
#include "model/project.h"
#include "model/scene_position.h"
#include "model/slide.h"

#include <algorithm>

namespace sc {

// Connects scenes with the panels, toolbar and timeline around them. The first contact with a
// scene goes through watch, which registers the observer and installs an edit state; editState and
// timelineBinding call it themselves, so a command may come for a scene not met before. Commands
// and selection news change the edit state first, and the host is then told what to show. The maps
// are keyed by the scene's address, so slideDestroyed has to empty them when a scene goes.
TKEventToolbarState eventToolbarState(const TKSlide& slide) {
    TKEventToolbarState state;
    // Set before the owner is looked at, so it also holds when the toolbar stays hidden.
    state.sceneToolsEnabled = !slide.isEditingEvent();
    const TKBase* owner = slide.eventOwner();
    if (!owner)
        return state;
    state.visible = true;
    // Events count from 1 and buttons from 0, so event 3 fills buttons[2]. kEventCount must not
    // exceed the size of that array.
    for (int e = 1; e <= kEventCount; ++e) {
        TKEventButtonState& button = state.buttons[e - 1];
        const char* caption = eventCaption(owner->kind(), e);
        // Without a caption for this kind of object the button keeps its defaults and stays
        // invisible.
        if (!caption || !*caption)
            continue;
        const TKEvent& ev = owner->event(e);
        button.visible = true;
        button.caption = caption;
        button.hint = owner->name() + " : " + caption;
        button.down = e == slide.eventKind();
        // A length marks the button only from two extra frames on; a single extra frame does not
        // count as content.
        button.marked = !ev.children.empty() || !ev.audioClips.empty() ||
                        (ev.length && ev.length->extraFrames() > 1) ||
                        ev.effect != kTransitionNone;
    }
    return state;
}

TKSceneEditor::~TKSceneEditor() {
    // The edit states die with the editor, so the scenes must let go of them and of the observer
    // here. Scenes destroyed earlier have left m_watched already.
    for (TKSlide* slide : m_watched) {
        slide->removeObserver(*this);
        slide->setEditState(nullptr);
    }
}

void TKSceneEditor::watch(TKSlide& slide) {
    // Makes a repeated call harmless: the observer is not added twice and a state in use is not
    // replaced.
    if (std::find(m_watched.begin(), m_watched.end(), &slide) != m_watched.end())
        return;
    m_watched.push_back(&slide);
    slide.addObserver(*this);
    auto state = std::make_unique<TKSceneEditState>(slide, m_clipboard);
    slide.setEditState(state.get());
    // The scene holds a plain pointer while m_states owns the object. Moving the unique_ptr leaves
    // the object's address unchanged.
    m_states[&slide] = std::move(state);
}

TKSceneEditState& TKSceneEditor::editState(TKSlide& slide) {
    watch(slide);
    return *m_states.at(&slide);
}

TKSceneTimelineBinding& TKSceneEditor::timelineBinding(TKSlide& slide) {
    watch(slide);
    std::unique_ptr<TKSceneTimelineBinding>& binding = m_bindings[&slide];
    if (!binding)
        binding = std::make_unique<TKSceneTimelineBinding>(slide);
    return *binding;
}

void TKSceneEditor::detachTimeline(const TKSlide& slide) {
    // Looks up with find, since operator[] would add an empty entry for a scene that has no
    // binding.
    if (auto it = m_bindings.find(&slide); it != m_bindings.end())
        it->second->detach();
}

void TKSceneEditor::display(TKSlide& slide, TKSceneTimeline& timeline) {
    timelineBinding(slide).attach(timeline);
    slideCanvas(slide).showOnCanvas();
    slide.updateObjectVisibility();
    slide.updateLength();
    // The first match wins: the current object, then the owner of the event being edited, then a
    // multiple selection, and at last the scene.
    if (TKBase* current = slide.currentObject())
        m_host.showObjectProperties(*current);
    else if (slide.isEditingEvent())
        m_host.showObjectProperties(*slide.eventOwner());
    else if (editState(slide).hasMultipleSelection())
        m_host.showMultiSelection(slide);
    else
        m_host.showSceneProperties(slide);
    m_host.updateCharacterPanel(slide);
}

void TKSceneEditor::selectionChanged(TKSlide& slide) {
    using enum TKSceneEditState::SelectionShown;
    const TKSceneEditState::SelectionResult result = editState(slide).applySelection();
    switch (result.shown) {
    case CursorMotion:
        m_host.showCursorProperties(slide);
        // Returns without touching the event toolbar; the other cases go on to update it.
        return;
    case Scene:
        m_host.showSceneProperties(slide);
        break;
    case EventOwner:
        m_host.showObjectProperties(*slide.eventOwner());
        break;
    case Object:
        // Selecting the current object again leaves its panel alone, but the toolbar is still
        // refreshed.
        if (result.currentChanged)
            m_host.showObjectProperties(*slide.currentObject());
        break;
    case Several:
        m_host.showMultiSelection(slide);
        break;
    }
    updateEventToolbar(slide);
}

void TKSceneEditor::updateEventToolbar(TKSlide& slide) {
    m_host.updateEventToolbar(eventToolbarState(slide));
}

void TKSceneEditor::showCurrent(TKSlide& slide) {
    if (TKBase* owner = slide.currentObject())
        m_host.showObjectProperties(*owner);
    else
        m_host.showSceneProperties(slide);
}

void TKSceneEditor::copyObjects(TKSlide& slide, bool cut) {
    editState(slide).copyObjects(cut);
}

void TKSceneEditor::pasteObjects(TKSlide& slide) {
    editState(slide).pasteObjects();
}

void TKSceneEditor::deleteSelectedObjects(TKSlide& slide) {
    TKSceneEditState& state = editState(slide);
    // An empty scene is left before the question is asked, so the author is not asked about
    // nothing.
    if (slide.layers().count() == 0 || !m_host.confirmDeleteObjects())
        return;
    if (state.deleteSelectedObjects())
        showCurrent(slide);
}

void TKSceneEditor::deleteCurrentObject(TKSlide& slide) {
    TKSceneEditState& state = editState(slide);
    // The question is worth asking when there is a current object or at least one layer to fall
    // back on.
    if (!slide.currentObject() && slide.layers().count() == 0)
        return;
    if (!m_host.confirmDeleteObjects())
        return;
    if (state.deleteCurrentObject())
        showCurrent(slide);
}

// ---- Position -------------------------------------------------------------------------

void TKSceneEditor::savePosition(TKSlide& slide) {
    watch(slide);
    // Replaces a position saved earlier for this scene.
    m_saved[&slide] = TKScenePosition::leave(slide);
}

void TKSceneEditor::restorePosition(TKSlide& slide) {
    // For a scene never saved, operator[] inserts a default TKScenePosition, and that one is
    // restored.
    const TKScenePosition saved = m_saved[&slide];
    slide.setCurrentFrame(saved.frame);
    // The scene's frame is shown before the event comes back, so that the
    // event keeps its own playhead.
    timelineBinding(slide).goToFrame(slide.frames().findFrameAt(saved.frame), saved.frame, false);
    // A null result leaves the current object as it is.
    if (TKBase* owner = saved.restore(slide))
        slide.selectObject(owner);
    if (T3DLayerCanvas* shown = slide.canvas())
        shown->repaint();
}

// ---- What the scenes tell -------------------------------------------------------------

void TKSceneEditor::slideDestroyed(TKSlide& slide) {
    // Keeps the destructor from calling into a scene that no longer exists.
    std::erase(m_watched, &slide);
    m_saved.erase(&slide);
    m_bindings.erase(&slide);
    // The scene left the state already: it tells nothing while it goes.
    m_states.erase(&slide);
}

void TKSceneEditor::cursorMotionDeselected(TKSlide& slide) {
    m_host.showSceneProperties(slide);
}

void TKSceneEditor::timedItemsChanged(TKSlide& slide) {
    updateEventToolbar(slide);
    m_host.refreshSidePanel();
}

void TKSceneEditor::transitionDropDownOpened(TKSlide& slide, int side) {
    TKBase* first = nullptr;
    // Stops at the first selected and visible object in layer order.
    for (int i = 0; i < slide.layers().count() && !first; ++i)
        if (TKBase* o = slide.layers().getItem(i); o->selected() && o->shownInEditor())
            first = o;
    // An out transition needs an object. For the other side a null object goes on to the host and
    // stands for the scene.
    if (side == kTransitionOut && !first)
        return;
    m_host.showTransitionPage(slide, side, first);
}

void TKSceneEditor::transitionDropDownClosed(TKSlide& slide, int side) {
    m_host.closeTransitionPage(slide, side);
    // The project is told after the page has closed, because closing applies the transition. A
    // scene whose owner is not a TKProject notifies nobody.
    if (auto* project = dynamic_cast<TKProject*>(&slide.owner()))
        project->notify(&TKProjectObserver::timingChanged, *project);
}

void TKSceneEditor::sceneSplit(TKSlide& slide, TKSlide& fresh) {
    (void)slide;
    watch(fresh);
    m_host.showScene(fresh);
}

} // namespace sc
