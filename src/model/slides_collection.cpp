// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/slides_collection.h"

#include "model/slide.h"

#include <algorithm>
#include <unordered_set>

namespace sc {

// Keeps an owned, ordered list of scenes together with the index of the current one. append goes
// through insert, and both deleteAt and clear release scenes through take, so ownership enters and
// leaves at one place each. setCurrentIndex and a deleteAt with a current scene wrap their change
// in the two callbacks. insert, take and move leave the index alone, so their callers must adjust
// it.
TKSlidesCollection::TKSlidesCollection() = default;

TKSlidesCollection::~TKSlidesCollection() {
    clear();
}

TKSlide* TKSlidesCollection::getItem(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return m_list[size_t(index)].get();
}

TKSlide* TKSlidesCollection::getCurrent() const {
    return getItem(m_currentIndex);
}

void TKSlidesCollection::setCurrentIndex(int index) {
    if (index == m_currentIndex)
        return;
    // Runs before the store, so getCurrent still answers the scene being left.
    if (m_onBeforeChange)
        m_onBeforeChange();
    m_currentIndex = index;
    if (m_onAfterChange)
        m_onAfterChange();
}

int TKSlidesCollection::indexOf(const TKSlide* slide) const {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].get() == slide)
            return int(i);
    return -1;
}

TKSlide* TKSlidesCollection::findByNumber(uint16_t number) const {
    for (const auto& slide : m_list)
        if (slide->number() == number)
            return slide.get();
    return nullptr;
}

uint16_t TKSlidesCollection::maxNumber() const {
    uint16_t highest = 0;
    for (const auto& slide : m_list)
        highest = std::max(highest, slide->number());
    return highest;
}

TKSlide* TKSlidesCollection::append(std::unique_ptr<TKSlide> slide) {
    return insert(count(), std::move(slide));
}

TKSlide* TKSlidesCollection::insert(int index, std::unique_ptr<TKSlide> slide) {
    // Refusing null here keeps empty entries out; findByNumber and maxNumber dereference each
    // entry untested.
    if (!slide)
        return nullptr;
    index = std::clamp(index, 0, count());
    TKSlide* raw = slide.get();
    m_list.insert(m_list.begin() + index, std::move(slide));
    return raw;
}

std::unique_ptr<TKSlide> TKSlidesCollection::take(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    std::unique_ptr<TKSlide> slide = std::move(m_list[size_t(index)]);
    m_list.erase(m_list.begin() + index);
    return slide;
}

bool TKSlidesCollection::move(int from, int to) {
    if (from < 0 || from >= count() || to < 0 || to >= count())
        return false;
    std::unique_ptr<TKSlide> slide = std::move(m_list[size_t(from)]);
    m_list.erase(m_list.begin() + from);
    // The list is one shorter by now, so `to` is the final index: moving 0 to 2 in A B C D gives B
    // C A D.
    m_list.insert(m_list.begin() + to, std::move(slide));
    return true;
}

void TKSlidesCollection::deleteAt(int index) {
    if (index < 0 || index >= count())
        return;
    if (m_currentIndex == -1) {
        take(index).reset();
        return;
    }
    if (m_onBeforeChange)
        m_onBeforeChange();
    // The index moves down whichever scene goes; callers deleting another
    // scene than the current one choose the scene to show afterwards.
    if (count() == 1)
        m_currentIndex = -1;
    else
        m_currentIndex = std::max(m_currentIndex - 1, 0);
    // The index was lowered first. With A B C D and current 2, deleting 0 leaves B C D and index
    // 1, still C; deleting 2 leaves A B D and index 1, now B.
    take(index).reset();
    if (m_onAfterChange)
        m_onAfterChange();
}

void TKSlidesCollection::clear() {
    // Reset first, so getCurrent answers null while the scenes are being freed.
    m_currentIndex = -1;
    while (!m_list.empty())
        take(count() - 1).reset();
}

bool TKSlidesCollection::checkConsistency(std::string* why) const {
    std::unordered_set<uint16_t> numbers;
    for (size_t i = 0; i < m_list.size(); ++i) {
        const TKSlide* slide = m_list[i].get();
        if (!slide) {
            if (why)
                *why = "scene " + std::to_string(i) + " is empty";
            return false;
        }
        // 0 stands for a scene the project has not numbered yet.
        if (slide->number() != 0 && !numbers.insert(slide->number()).second) {
            if (why)
                *why = "scene number " + std::to_string(slide->number()) + " is used twice";
            return false;
        }
        // The scene's own check runs last; its message gets the zero-based list index in front,
        // not the scene number.
        if (Status checked = slide->checkConsistency(); !checked) {
            if (why)
                *why = "scene " + std::to_string(i) + ": " + checked.message();
            return false;
        }
    }
    return true;
}

} // namespace sc
