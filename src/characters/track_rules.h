// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sc {

// The rules every track of a character shares, over any item type with
// start, end and selected fields (items sorted by start, never overlapping).

// Moves the selected items by delta frames: never past an unselected
// neighbour or before frame 1; selected neighbours move as a block.
template <class Item>
void moveSelectedItems(std::vector<std::unique_ptr<Item>>& items, int32_t delta) {
    if (delta < 0) {
        for (size_t i = 0; i < items.size(); ++i) {
            Item& it = *items[i];
            if (!it.selected)
                continue;
            const int32_t limit = i == 0 ? 1 : items[i - 1]->end + 1;
            const int32_t d = it.start + delta < limit ? limit - it.start : delta;
            it.start += d;
            it.end += d;
        }
    } else if (delta > 0) {
        for (size_t k = items.size(); k-- > 0;) {
            Item& it = *items[k];
            if (!it.selected)
                continue;
            int32_t d = delta;
            if (k + 1 < items.size()) {
                const int32_t limit = items[k + 1]->start - 1;
                if (limit < it.end + delta)
                    d = limit - it.end;
            }
            it.start += d;
            it.end += d;
        }
    }
}

// Frames since the end of the last item before the frame and to the start
// of the next one (-1 when none); false (both -1) when an item holds it.
template <class Item>
bool gapsAround(const std::vector<std::unique_ptr<Item>>& items, int32_t frame, int32_t& before,
                int32_t& after) {
    before = -1;
    after = -1;
    for (const auto& it : items) {
        if (it->start <= frame && frame <= it->end) {
            before = after = -1;
            return false;
        }
        if (it->end < frame)
            before = frame - it->end;
        if (it->start > frame) {
            after = it->start - frame;
            break;
        }
    }
    return true;
}

// Whether an item of `length` frames fits at the frame.
template <class Item>
bool canInsertAt(const std::vector<std::unique_ptr<Item>>& items, int32_t frame, int32_t length) {
    if (length == 0)
        return false;
    const int32_t e = frame + length;
    for (const auto& it : items) {
        const bool holdsF = it->start <= frame && frame <= it->end;
        const bool holdsE = it->start <= e && e <= it->end;
        if (holdsF || holdsE || (it->start >= frame && it->start <= e) ||
            (it->end >= frame && it->end <= e))
            return false;
    }
    return true;
}

// Remembers every item's range before a drag, and goes back to it.
template <class Item> void storeItemRanges(std::vector<std::unique_ptr<Item>>& items) {
    for (auto& it : items) {
        it->savedStart = it->start;
        it->savedEnd = it->end;
    }
}
template <class Item> void restoreItemRanges(std::vector<std::unique_ptr<Item>>& items) {
    for (auto& it : items) {
        it->start = it->savedStart;
        it->end = it->savedEnd;
    }
}
template <class Item> void selectItems(std::vector<std::unique_ptr<Item>>& items, bool selected) {
    for (auto& it : items)
        it->selected = selected;
}

template <class Item> bool overlaps(const Item& it, int32_t first, int32_t last) {
    return it.start <= last && it.end >= first;
}

} // namespace sc
