// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sc {

class FSWFStream;
class FObjCollection;

// A tag object of a movie under construction: it writes itself as complete
// SWF tag bytes (header and body). Movies and sprites own their tags.
class FObj {
public:
    FObj() = default;
    virtual ~FObj() = default;
    FObj(const FObj&) = delete;
    FObj& operator=(const FObj&) = delete;

    virtual void writeToStream(FSWFStream& stream) = 0;
    // True for a tag that ends a frame (ShowFrame).
    virtual bool isFrame() const { return false; }
};

using FObjList = std::vector<std::unique_ptr<FObj>>;

// Removes the tags of a list for which `pred` is true and answers how many of
// them ended a frame, so the owner can keep its frame count.
size_t eraseObjectsIf(FObjList& tags, const std::function<bool(const FObj&)>& pred);

// Base of definition tags. Characters take their ID from the movie being built
// when they are constructed; definitions without an ID (sound stream heads and
// blocks) use the default constructor and answer characterId() 0.
class FDT : public FObj {
public:
    uint16_t characterId() const { return m_id; }

protected:
    FDT() = default;
    explicit FDT(FObjCollection& movie);

    uint16_t m_id = 0;
};

// Base of control tags; writes nothing by itself.
class FCT : public FObj {
public:
    void writeToStream(FSWFStream&) override {}
};

} // namespace sc
