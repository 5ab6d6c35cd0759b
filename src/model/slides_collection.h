// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKSlide;

// A project's scenes in movie order, with the index of the current scene.
// The list owns its scenes. It tells its owner before and after the current
// scene changes, so that the project can store the state of the scene being
// left and show the new one; clearing the list never does.
class TKSlidesCollection {
public:
    using ChangeCallback = std::function<void()>;

    TKSlidesCollection();
    ~TKSlidesCollection();
    TKSlidesCollection(const TKSlidesCollection&) = delete;
    TKSlidesCollection& operator=(const TKSlidesCollection&) = delete;

    int count() const { return int(m_list.size()); }
    // Null when index is negative or not below the count.
    TKSlide* getItem(int index) const;
    // The scene at the current index; null when it is -1 or out of range.
    TKSlide* getCurrent() const;
    int currentIndex() const { return m_currentIndex; }
    // Nothing when index is the current one; otherwise before-change, store,
    // after-change. The index is not checked against the count.
    void setCurrentIndex(int index);
    // -1 when the scene is not in the list.
    int indexOf(const TKSlide* slide) const;
    // The scene with that number; null when none has it.
    TKSlide* findByNumber(uint16_t number) const;
    // The highest scene number in the list (0 when empty).
    uint16_t maxNumber() const;

    void setOnBeforeChange(ChangeCallback callback) { m_onBeforeChange = std::move(callback); }
    void setOnAfterChange(ChangeCallback callback) { m_onAfterChange = std::move(callback); }

    // Appends; answers the scene. The current index stays.
    TKSlide* append(std::unique_ptr<TKSlide> slide);
    // Inserts before index (clamped to 0..count); answers the scene. The
    // current index stays.
    TKSlide* insert(int index, std::unique_ptr<TKSlide> slide);
    // Hands the scene at index out of the list without freeing it and
    // without touching the current index or calling back; null for an index
    // out of range.
    std::unique_ptr<TKSlide> take(int index);
    // Moves the scene at `from` to index `to`; false when either is out of
    // range. The current index stays.
    bool move(int from, int to);

    // Frees the scene at index and removes it. Without a current scene no
    // callbacks run; otherwise before-change, the current index moves down
    // by one (not below 0; -1 when the list held one scene), the scene goes,
    // after-change. Nothing for an index out of range.
    void deleteAt(int index);
    // Current index -1 without callbacks, then frees every scene, the last
    // first.
    void clear();

    // Scene numbers are unique and no entry is empty; false with the reason
    // in why otherwise.
    bool checkConsistency(std::string* why = nullptr) const;

private:
    std::vector<std::unique_ptr<TKSlide>> m_list;
    int m_currentIndex = -1;
    ChangeCallback m_onBeforeChange;
    ChangeCallback m_onAfterChange;
};

} // namespace sc
