// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/layers_collection.h"

#include "model/object_base.h"

#include <algorithm>
#include <unordered_set>

namespace sc {

// Keeps a scene's objects in drawing order as their owner, and shows the same list to the canvas
// as its layers. Objects come in through insert, which append also uses, and leave through take,
// which passes ownership to the caller; deleteAt and clear free them by that same path. An index
// out of range is clamped by insert and otherwise answered with null, false or no action.
TKLayersCollection::~TKLayersCollection() {
    clear();
}

TKBase* TKLayersCollection::getItem(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return m_list[size_t(index)].get();
}

int TKLayersCollection::indexOf(const TKBase* object) const {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].get() == object)
            return int(i);
    return -1;
}

TKBase* TKLayersCollection::append(std::unique_ptr<TKBase> object) {
    return insert(count(), std::move(object));
}

TKBase* TKLayersCollection::insert(int index, std::unique_ptr<TKBase> object) {
    if (!object)
        return nullptr;
    index = std::clamp(index, 0, count());
    // Fetched before the move below, which leaves object null.
    TKBase* raw = object.get();
    m_list.insert(m_list.begin() + index, std::move(object));
    return raw;
}

std::unique_ptr<TKBase> TKLayersCollection::take(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    std::unique_ptr<TKBase> object = std::move(m_list[size_t(index)]);
    m_list.erase(m_list.begin() + index);
    return object;
}

bool TKLayersCollection::move(int from, int to) {
    if (from < 0 || from >= count() || to < 0 || to >= count())
        return false;
    std::unique_ptr<TKBase> object = std::move(m_list[size_t(from)]);
    m_list.erase(m_list.begin() + from);
    // Here `to` counts in the list already shortened by one, which makes it the final index:
    // moving 0 to 2 in A, B, C leaves B, C, then gives B, C, A.
    m_list.insert(m_list.begin() + to, std::move(object));
    return true;
}

void TKLayersCollection::deleteAt(int index) {
    // Out of the list before it is freed: its destructor may look at the
    // other objects of the scene.
    std::unique_ptr<TKBase> object = take(index);
    object.reset();
}

void TKLayersCollection::clear() {
    // The size is read anew on each pass, so the loop stays right even if a destructor changes the
    // list.
    while (!m_list.empty())
        deleteAt(count() - 1);
}

T3DBitmapLayer* TKLayersCollection::layerAt(int index) const {
    return getItem(index);
}

void TKLayersCollection::exchangeLayers(int a, int b) {
    if (a < 0 || a >= count() || b < 0 || b >= count() || a == b)
        return;
    // Only the owning pointers trade places, so pointers to the objects stay valid.
    std::swap(m_list[size_t(a)], m_list[size_t(b)]);
}

bool TKLayersCollection::checkConsistency(std::string* why) const {
    std::unordered_set<const TKBase*> seen;
    for (size_t i = 0; i < m_list.size(); ++i) {
        const TKBase* object = m_list[i].get();
        if (!object) {
            if (why)
                *why = "layer " + std::to_string(i) + " is empty";
            return false;
        }
        if (!seen.insert(object).second) {
            if (why)
                *why = "layer " + std::to_string(i) + " is listed twice";
            return false;
        }
    }
    return true;
}

} // namespace sc
