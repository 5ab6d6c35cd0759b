// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_sprite.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"

#include <limits>

namespace sc {

// Collects the tags of a sprite's timeline and writes them nested inside one DefineSprite tag.
// Frames are counted as tags arrive, because the count is written ahead of them.
FDTSprite::FDTSprite(FObjCollection& movie) : FDT(movie) {}

void FDTSprite::addObjectImpl(std::unique_ptr<FObj> obj) {
    if (!obj)
        return;
    if (obj->isFrame()) {
        // The count stays at 65,535 instead of wrapping to 0, and the flag makes writeToStream()
        // fail the stream.
        if (m_frameCount == std::numeric_limits<uint16_t>::max())
            m_frameOverflow = true;
        else
            ++m_frameCount;
    }
    m_objects.push_back(std::move(obj));
}

void FDTSprite::writeToStream(FSWFStream& stream) {
    if (m_frameOverflow)
        stream.fail("Sprite " + std::to_string(m_id) + " holds more than 65,535 frames.");
    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    body.writeWord(m_frameCount);
    for (const auto& obj : m_objects)
        obj->writeToStream(body);
    body.writeTagHeader(SwfTag::End, 0);
    stream.writeTag(SwfTag::DefineSprite, body);
}

} // namespace sc
