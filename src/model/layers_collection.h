// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap_layer.h"

#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKBase;

// A scene's objects in drawing order, the first drawn first. The list owns
// every object of the scene (the children of events included); it is also
// the layer list the canvas draws.
class TKLayersCollection : public T3DLayerList {
public:
    TKLayersCollection() = default;
    // Frees every object, the last first.
    ~TKLayersCollection() override;
    TKLayersCollection(const TKLayersCollection&) = delete;
    TKLayersCollection& operator=(const TKLayersCollection&) = delete;

    int count() const { return int(m_list.size()); }
    // The object at index; null for an index out of range.
    TKBase* getItem(int index) const;
    // -1 when the object is not in the list.
    int indexOf(const TKBase* object) const;

    // Appends (topmost); answers the object.
    TKBase* append(std::unique_ptr<TKBase> object);
    // Inserts before index (clamped to 0..count); answers the object.
    TKBase* insert(int index, std::unique_ptr<TKBase> object);
    // Hands the object at index out of the list without freeing it; null
    // for an index out of range.
    std::unique_ptr<TKBase> take(int index);
    // Moves the object at `from` so that it ends at index `to`; false when
    // either is out of range.
    bool move(int from, int to);

    // Frees the object at index and removes it; nothing for an index out of
    // range.
    void deleteAt(int index);
    // Deletes every object, the last first.
    void clear();

    // --- T3DLayerList ---
    int layerCount() const override { return count(); }
    T3DBitmapLayer* layerAt(int index) const override;
    void exchangeLayers(int a, int b) override;

    // Every object is listed once and no entry is empty; false with the
    // reason in why otherwise.
    bool checkConsistency(std::string* why = nullptr) const;

private:
    std::vector<std::unique_ptr<TKBase>> m_list;
};

} // namespace sc
