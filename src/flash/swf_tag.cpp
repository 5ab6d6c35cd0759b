// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_tag.h"

#include "flash/swf_movie.h"

namespace sc {

// Gives definition tags their character ID and removes tags from a list while counting the frames
// lost.
FDT::FDT(FObjCollection& movie) : m_id(movie.nextCharacterId()) {}

size_t eraseObjectsIf(FObjList& tags, const std::function<bool(const FObj&)>& pred) {
    size_t frames = 0;
    std::erase_if(tags, [&](const std::unique_ptr<FObj>& tag) {
        // A null entry stays in the list and is not shown to `pred`.
        bool drop = tag && pred(*tag);
        if (drop && tag->isFrame())
            ++frames;
        return drop;
    });
    return frames;
}

} // namespace sc
