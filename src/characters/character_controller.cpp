// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_controller.h"

#include "common/typed_stream.h"

#include <algorithm>

namespace sc {

// Stores, edits and looks up recorded runs of angle samples, for items of 2 or 4 values per frame.
// A list owns its items on the heap, and a caller fills an item through the pointer from add(),
// which appends without ordering. Lookup, cutting and lastEnd() count on items sorted by start and
// not overlapping, so whoever adds an item sets its frames and then calls sort(). Loading reads
// the list's count, then item by item, and stops at the first record that fails.
template <int N> void TKCharacterSampleItem<N>::saveToStream(TKStream& s) const {
    s.writeInteger(start);
    s.writeInteger(end);
    s.writeInteger(int32_t(m_samples.size()));
    for (const Sample& v : m_samples)
        for (float f : v)
            s.writeReal(f);
}

template <int N> bool TKCharacterSampleItem<N>::loadFromStream(TKStream& s) {
    start = s.readInteger();
    end = s.readInteger();
    const int32_t n = s.readInteger();
    if (s.failed())
        return false;
    m_samples.clear();
    if (n < 1)
        return true;
    // The size is checked before resize(), so a damaged count cannot ask for memory the stream
    // could never fill. The product is taken in 64 bits: at 4 bytes a value, 100 samples of 4
    // values need 1600 bytes.
    if (int64_t(n) * N * 4 > s.remaining()) {
        s.setFailed();
        return false;
    }
    m_samples.resize(size_t(n));
    for (Sample& v : m_samples)
        for (float& f : v)
            f = s.readReal();
    return !s.failed();
}

template <int N> typename TKCharacterSampleList<N>::Item* TKCharacterSampleList<N>::add() {
    m_items.push_back(std::make_unique<Item>());
    return m_items.back().get();
}

template <int N> void TKCharacterSampleList<N>::sort() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return a->start < b->start; });
}

template <int N> void TKCharacterSampleList<N>::remove(int index) {
    if (index >= 0 && index < count())
        m_items.erase(m_items.begin() + index);
}

template <int N> void TKCharacterSampleList<N>::storeRanges() {
    storeItemRanges(m_items);
}

template <int N> void TKCharacterSampleList<N>::restoreRanges() {
    restoreItemRanges(m_items);
}

template <int N> void TKCharacterSampleList<N>::selectAll(bool selected) {
    selectItems(m_items, selected);
}

template <int N> void TKCharacterSampleList<N>::deleteSelected() {
    std::erase_if(m_items, [](const auto& it) { return it->selected; });
}

template <int N> void TKCharacterSampleList<N>::deleteOverlapping(int32_t first, int32_t last) {
    std::erase_if(m_items, [&](const auto& it) { return overlaps(*it, first, last); });
}

template <int N> void TKCharacterSampleList<N>::cutRange(int32_t first, int32_t last) {
    auto head = [](const Item& it, int32_t length) {
        std::vector<Sample> s;
        for (int32_t i = 0; i < length; ++i)
            s.push_back(it.sample(i));
        return s;
    };
    auto tail = [](const Item& it, int32_t length) {
        std::vector<Sample> s;
        // Counted back from the last sample. With fewer samples than `length`, `from` is negative
        // and sample() fills the front with zeros.
        const int32_t from = it.count() - length;
        for (int32_t i = 0; i < length; ++i)
            s.push_back(it.sample(from + i));
        return s;
    };
    // Runs from the back so that remove(k) does not shift the indexes still to be visited.
    for (int k = count() - 1; k >= 0; --k) {
        Item& it = *m_items[size_t(k)];
        if (!overlaps(it, first, last))
            continue;
        if (it.start >= first && it.end <= last) {
            remove(k);
        } else if (it.start < first && it.end <= last) {
            // Item 10..20 cut from 15 keeps 5 samples and ends at 14.
            const int32_t length = first - it.start;
            if (length < 4) {
                remove(k);
            } else {
                it.setSamples(head(it, length));
                it.end = it.start + length - 1;
            }
        } else if (it.start >= first && it.end > last) {
            // Item 10..20 cut up to 15 keeps its last 5 samples and becomes 16..20.
            const int32_t length = it.end - last;
            if (length < 4) {
                remove(k);
            } else {
                it.setSamples(tail(it, length));
                it.start = last + 1;
                it.end = last + length;
            }
        } else {
            // The item covers the whole range: its head and its tail stay.
            const int32_t headLength = first - it.start, tailLength = it.end - last;
            // The pieces are built before remove(k), which destroys the item that `it` refers to.
            // Item 1..20 cut at 5..8 leaves 1..4 and 9..20.
            std::vector<std::unique_ptr<Item>> pieces;
            if (headLength > 3) {
                auto p = std::make_unique<Item>();
                p->setSamples(head(it, headLength));
                p->start = it.start;
                p->end = it.start + headLength - 1;
                pieces.push_back(std::move(p));
            }
            if (tailLength > 3) {
                auto p = std::make_unique<Item>();
                p->setSamples(tail(it, tailLength));
                p->start = last + 1;
                p->end = last + tailLength;
                pieces.push_back(std::move(p));
            }
            remove(k);
            for (auto& p : pieces)
                m_items.push_back(std::move(p));
            sort();
            // No other item can overlap the range, since items do not overlap and this one reached
            // past both ends. sort() may also have moved the items that k counts.
            return;
        }
    }
}

template <int N>
bool TKCharacterSampleList<N>::getValuesAtFrame(int32_t frame, Sample& values) const {
    values = Sample{};
    const Item* previous = nullptr;
    for (const auto& it : m_items) {
        // The early stop needs sorted items; `previous` is then the last one that ended before the
        // frame.
        if (it->start > frame)
            break;
        if (it->end < frame) {
            previous = it.get();
            continue;
        }
        values = it->sample(frame - it->start);
        return true;
    }
    if (!previous || previous->endsAtRest())
        return false;
    values = previous->sample(previous->count() - 1);
    return true;
}

template <int N>
void TKCharacterSampleList<N>::moveItemsFromFrame(int32_t frame, TKCharacterSampleList& other) {
    for (auto& it : m_items)
        if (it->start >= frame) {
            Item* copy = other.add();
            copy->setSamples(it->samples());
            // With frame 50, an item at 50..60 becomes 1..11. One that starts at 49 stays here
            // whole, even if it runs past 50.
            copy->start = it->start - frame + 1;
            copy->end = it->end - frame + 1;
        }
    other.sort();
    std::erase_if(m_items, [&](const auto& it) { return it->start >= frame; });
    sort();
}

// An item that starts before the frame stays as it is. Nothing is sorted or checked for overlap
// here, so a negative delta must not push items into earlier ones.
template <int N> void TKCharacterSampleList<N>::shiftFrom(int32_t frame, int32_t delta) {
    for (auto& it : m_items)
        if (it->start >= frame) {
            it->start += delta;
            it->end += delta;
        }
}

template <int N> void TKCharacterSampleList<N>::saveToStream(TKStream& s) const {
    s.writeInteger(int32_t(m_items.size()));
    for (const auto& it : m_items)
        it->saveToStream(s);
}

template <int N> bool TKCharacterSampleList<N>::loadFromStream(TKStream& s) {
    clear();
    const int32_t n = s.readInteger();
    if (s.failed())
        return false;
    if (n <= 0)
        return true;
    // Every item holds at least its three integers.
    if (int64_t(n) * 12 > s.remaining()) {
        s.setFailed();
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        if (!add()->loadFromStream(s)) {
            m_items.pop_back();
            return false;
        }
    return true;
}

// The bodies are in this file and the header declares these instantiations extern, so another N
// needs its lines in both places.
template class TKCharacterSampleItem<2>;
template class TKCharacterSampleItem<4>;
template class TKCharacterSampleList<2>;
template class TKCharacterSampleList<4>;

} // namespace sc
