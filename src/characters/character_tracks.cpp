// SPDX-License-Identifier: GPL-3.0-or-later
// Operations of a character over its four tracks, as the timeline uses them.
#include "characters/character.h"

#include <algorithm>

namespace sc {

// Runs `f` on the item vector of every track: eyes, head, speech, animations.
template <class F> void TKCharacter::eachTrack(F&& f) const {
    // The walk is const so that queries such as hasMultipleSelection can share it with the editing
    // methods, yet it hands out mutable vectors. A callable passed from a const method must only
    // read, as the compiler will not stop it from writing.
    auto& self = const_cast<TKCharacter&>(*this);
    f(self.m_eyes.items());
    f(self.m_head.items());
    f(self.m_speech.items());
    f(self.m_animations.items());
}

void TKCharacter::storeItemRanges() {
    // The sc:: is needed: the plain name would find this member, which takes no arguments, and
    // hide the free function.
    eachTrack([](auto& items) { sc::storeItemRanges(items); });
}

void TKCharacter::restoreItemRanges() {
    eachTrack([](auto& items) { sc::restoreItemRanges(items); });
}

void TKCharacter::selectAllItems() {
    eachTrack([](auto& items) { selectItems(items, true); });
}

void TKCharacter::deselectAllItems() {
    eachTrack([](auto& items) { selectItems(items, false); });
}

bool TKCharacter::hasMultipleSelection() const {
    // Counted across the tracks together, so one selected eye item and one selected speech item
    // already make a multiple selection.
    int n = 0;
    eachTrack([&](auto& items) {
        n += int(std::count_if(items.begin(), items.end(),
                               [](const auto& it) { return it->selected; }));
    });
    return n > 1;
}

void TKCharacter::moveSelectedItems(int32_t delta) {
    eachTrack([delta](auto& items) { sc::moveSelectedItems(items, delta); });
}

void TKCharacter::deleteSelectedItems() {
    m_eyes.deleteSelected();
    m_head.deleteSelected();
    m_speech.deleteSelected();
    m_animations.deleteSelected();
    // Comes after the removal because it has to see the animations that remain.
    m_animations.updateReturnToIdleItems();
}

// Only the start decides. With frame 50 and delta 10, an item at 50-70 moves to 60-80, but one at
// 40-60 stays whole where it is.
void TKCharacter::shiftItemsFrom(int32_t frame, int32_t delta) {
    eachTrack([=](auto& items) {
        for (auto& it : items)
            if (it->start >= frame) {
                it->start += delta;
                it->end += delta;
            }
    });
}

void TKCharacter::deleteFrameRange(int32_t first, int32_t last) {
    m_eyes.deleteOverlapping(first, last);
    m_head.deleteOverlapping(first, last);
    m_speech.deleteOverlapping(first, last);
    m_animations.deleteOverlapping(first, last);
    // The range includes both ends: deleting 10 to 19 gives a delta of -10, so an item at 20-30
    // closes up to 10-20. The deletions come first so that the items they remove are not shifted.
    shiftItemsFrom(first, first - last - 1);
}

void TKCharacter::mapItemStarts(const std::function<int32_t(int32_t)>& map) {
    eachTrack([&](auto& items) {
        for (auto& it : items) {
            // Only the start is mapped and the end follows by the same distance, which keeps the
            // length. If 30 maps to 36, an item at 30-50 becomes 36-56.
            const int32_t d = map(it->start) - it->start;
            it->start += d;
            it->end += d;
        }
    });
}

bool TKCharacter::itemsInOrder() const {
    bool ordered = true;
    eachTrack([&](auto& items) {
        // An end frame belongs to its item, so after an end of 20 the next start must be at least
        // 21. Each track is checked by itself, and one with fewer than two items is in order.
        for (size_t i = 1; i < items.size(); ++i)
            ordered = ordered && items[i - 1]->end < items[i]->start;
    });
    return ordered;
}

// Adds start and end as a pair, track by track, so the list is neither sorted nor free of
// duplicates.
std::vector<int32_t> TKCharacter::unselectedItemEdges() const {
    std::vector<int32_t> edges;
    eachTrack([&](auto& items) {
        for (const auto& it : items)
            if (!it->selected) {
                edges.push_back(it->start);
                edges.push_back(it->end);
            }
    });
    return edges;
}

// Here 0 means all tracks and 1 to 4 a single one, so the numbers are one higher than those
// trackBars takes. Other values clear nothing.
void TKCharacter::clearTrack(int k) {
    if (k == 0 || k == 1)
        m_eyes.clear();
    if (k == 0 || k == 2)
        m_head.clear();
    if (k == 0 || k == 3)
        m_speech.clear();
    if (k == 0 || k == 4)
        m_animations.clear();
}

int32_t TKCharacter::getLastFrame() const {
    return std::max({m_eyes.lastEnd(), m_head.lastEnd(), m_speech.lastEnd(),
                     m_animations.lastEnd()});
}

std::vector<TKTimelineCharacter::SpeechClip> TKCharacter::speechClips() const {
    std::vector<SpeechClip> clips;
    for (int i = 0; i < m_speech.count(); ++i) {
        const TKCharacterAudio* a = m_speech.getItem(i);
        clips.push_back({a->start, a->end, a->getFileName()});
    }
    return clips;
}

std::vector<TKCharacterSound> TKCharacter::characterSounds() const {
    std::vector<TKCharacterSound> sounds;
    for (int i = 0; i < m_speech.count(); ++i) {
        const TKCharacterAudio* a = m_speech.getItem(i);
        // Keeps the bare file name without its folder, unlike speechClips, which passes on what
        // getFileName returns.
        sounds.push_back({a->getFileName().filename().string(), a->start, a->end});
    }
    return sounds;
}

} // namespace sc
