// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An edit state for scenes in model tests: it keeps what it is told (the
// current object, the event shown, playing) and what the object menu put
// aside, whose entry empties when its object is freed.

#include "model/edit_state.h"

#include <algorithm>
#include <vector>

namespace sc::test {

class StoredEditState : public TKEditState {
public:
    TKBase* currentObject() const override { return current; }
    void selectObject(TKBase* object) override {
        current = object;
        ++selectCalls;
    }
    TKBase* eventOwner() const override { return owner; }
    void setEventOwner(TKBase* o) override {
        owner = o;
        if (!o)
            shownEvent = 0;
    }
    int eventKind() const override { return shownEvent; }
    void setEventKind(int kind) override { shownEvent = owner ? kind : 0; }
    bool playing() const override { return isPlaying; }
    void setPlaying(bool on) override { isPlaying = on; }
    void putOnClipboard(const std::vector<TKBase*>& objects, bool cut) override {
        clipboard = objects;
        clipboardCut = cut;
    }
    void framesRemoved() override {
        clipboard.clear();
        ++framesRemovedCalls;
    }
    void objectGoing(TKBase& object) override {
        if (current == &object)
            current = nullptr;
        if (owner == &object) {
            owner = nullptr;
            shownEvent = 0;
        }
        std::replace(clipboard.begin(), clipboard.end(), &object, static_cast<TKBase*>(nullptr));
    }

    TKBase* current = nullptr;
    TKBase* owner = nullptr;
    int shownEvent = 0;
    bool isPlaying = false;
    int selectCalls = 0;
    std::vector<TKBase*> clipboard;
    bool clipboardCut = false;
    int framesRemovedCalls = 0;
};

// A stored edit state installed on a scene for as long as it lives.
template <class Scene> class ScopedEditState : public StoredEditState {
public:
    explicit ScopedEditState(Scene& scene) : m_scene(scene) { scene.setEditState(this); }
    ~ScopedEditState() override { m_scene.setEditState(nullptr); }
    ScopedEditState(const ScopedEditState&) = delete;
    ScopedEditState& operator=(const ScopedEditState&) = delete;

private:
    Scene& m_scene;
};

} // namespace sc::test
