// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_tag.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace sc {

class FSWFStream;
class FObjCollection;

// DefineSprite (39): a character with its own timeline of control tags.
class FDTSprite : public FDT {
public:
    // Takes a new character ID from the movie.
    explicit FDTSprite(FObjCollection& movie);

    // Appends a tag and takes ownership; a ShowFrame counts one frame.
    template <typename T> T* addObject(std::unique_ptr<T> obj) {
        static_assert(std::is_base_of_v<FObj, T>);
        T* raw = obj.get();
        addObjectImpl(std::unique_ptr<FObj>(std::move(obj)));
        return raw;
    }

    uint16_t frameCount() const { return m_frameCount; }
    const std::vector<std::unique_ptr<FObj>>& objects() const { return m_objects; }
    // Removes the tags for which `pred` is true.
    void removeObjectsIf(const std::function<bool(const FObj&)>& pred) {
        m_frameCount = uint16_t(m_frameCount - eraseObjectsIf(m_objects, pred));
    }

    // ID, frame count, every tag in order, End. A sprite with more than 65,535
    // frames fails the stream.
    void writeToStream(FSWFStream& stream) override;

private:
    void addObjectImpl(std::unique_ptr<FObj> obj);

    uint16_t m_frameCount = 0;
    bool m_frameOverflow = false;
    std::vector<std::unique_ptr<FObj>> m_objects;
};

} // namespace sc
