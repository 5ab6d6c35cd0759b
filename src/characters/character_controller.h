// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/track_rules.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKStream;

// One recorded item of the eyes or head track: a sample of N angles
// (degrees) for every frame from start to end.
template <int N> class TKCharacterSampleItem {
public:
    using Sample = std::array<float, N>;

    int32_t start = 0;
    int32_t end = 0;
    int32_t savedStart = 0;
    int32_t savedEnd = 0;
    bool selected = false;

    void setSamples(std::vector<Sample> samples) { m_samples = std::move(samples); }
    const std::vector<Sample>& samples() const { return m_samples; }
    int count() const { return int(m_samples.size()); }
    // The sample at an index; zeros outside.
    Sample sample(int index) const {
        return index >= 0 && index < count() ? m_samples[size_t(index)] : Sample{};
    }
    bool endsAtRest() const { return !m_samples.empty() && neutral(m_samples.back()); }
    bool startsAtRest() const { return !m_samples.empty() && neutral(m_samples.front()); }

    void saveToStream(TKStream& s) const;
    // False when the record is cut short or names more samples than remain.
    bool loadFromStream(TKStream& s);

private:
    static bool neutral(const Sample& s) {
        for (float v : s)
            if (v != 0.0f)
                return false;
        return true;
    }
    std::vector<Sample> m_samples;
};

// A track of such items, sorted by start frame and never overlapping.
template <int N> class TKCharacterSampleList {
public:
    using Item = TKCharacterSampleItem<N>;
    using Sample = typename Item::Sample;

    // Length of an item about to be added (for canInsertAt); 0 none.
    int32_t insertLength = 0;
    // The pending span of a direction tab shows its replace warning.
    bool replaceWarning = false;

    int count() const { return int(m_items.size()); }
    Item* getItem(int index) const {
        return index >= 0 && index < count() ? m_items[size_t(index)].get() : nullptr;
    }
    Item* add();
    void sort();
    void clear() { m_items.clear(); }
    void remove(int index);
    void storeRanges();
    void restoreRanges();
    void selectAll(bool selected);
    void moveSelected(int32_t delta) { moveSelectedItems(m_items, delta); }
    void deleteSelected();
    bool getGapsAround(int32_t frame, int32_t& before, int32_t& after) const {
        return gapsAround(m_items, frame, before, after);
    }
    bool canInsertAt(int32_t frame) const { return sc::canInsertAt(m_items, frame, insertLength); }
    // Deletes every item overlapping [first, last] whole.
    void deleteOverlapping(int32_t first, int32_t last);
    // Cuts [first, last] out of the track: pieces of fewer than 4 frames go.
    void cutRange(int32_t first, int32_t last);
    // The values at a frame: the item's sample, or the last sample of the
    // item before while it does not end at rest. False when none applies.
    bool getValuesAtFrame(int32_t frame, Sample& values) const;
    // Moves the items starting at or after the frame into `other`, so that
    // the frame becomes frame 1 there.
    void moveItemsFromFrame(int32_t frame, TKCharacterSampleList& other);
    void shiftFrom(int32_t frame, int32_t delta);
    int32_t lastEnd() const { return m_items.empty() ? 0 : m_items.back()->end; }
    std::vector<std::unique_ptr<Item>>& items() { return m_items; }
    const std::vector<std::unique_ptr<Item>>& items() const { return m_items; }

    void saveToStream(TKStream& s) const;
    // False (the list keeps what was read) when the record is damaged.
    bool loadFromStream(TKStream& s);

private:
    std::vector<std::unique_ptr<Item>> m_items;
};

using TKCharacterEyes = TKCharacterSampleItem<2>;
using TKCharacterHead = TKCharacterSampleItem<4>;
using TKCharacterEyesList = TKCharacterSampleList<2>;
using TKCharacterHeadList = TKCharacterSampleList<4>;

extern template class TKCharacterSampleItem<2>;
extern template class TKCharacterSampleItem<4>;
extern template class TKCharacterSampleList<2>;
extern template class TKCharacterSampleList<4>;

} // namespace sc
