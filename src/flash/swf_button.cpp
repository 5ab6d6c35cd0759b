// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_button.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"

namespace sc {

FButtonRecord2::FButtonRecord2(bool stateHitTest, bool stateDown, bool stateOver, bool stateUp,
                               uint16_t characterId, uint16_t depth, FMatrix matrix,
                               FCXFormWAlpha cxform)
    : m_stateHitTest(stateHitTest), m_stateDown(stateDown), m_stateOver(stateOver),
      m_stateUp(stateUp), m_characterId(characterId), m_depth(depth), m_matrix(matrix),
      m_cxform(cxform) {}

void FButtonRecord2::writeToStream(FSWFStream& stream) const {
    // Reserved bits, blend mode and filter list stay 0.
    stream.writeByte((m_stateHitTest ? 0x08 : 0) | (m_stateDown ? 0x04 : 0) |
                     (m_stateOver ? 0x02 : 0) | (m_stateUp ? 0x01 : 0));
    stream.writeWord(m_characterId);
    stream.writeWord(m_depth);
    m_matrix.writeToStream(stream);
    m_cxform.writeToStream(stream);
}

FDTDefineButton2::FDTDefineButton2(FObjCollection& movie, uint8_t flags)
    : FDT(movie), m_flags(flags) {}

void FDTDefineButton2::addRecord(FButtonRecord2 record) {
    m_records.push_back(std::move(record));
}

void FDTDefineButton2::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    body.writeByte(m_flags);
    // ActionOffset 0: no condition actions follow the records. An offset that
    // points at the end of the tag makes readers look for an action record
    // there and reject the whole button.
    body.writeWord(0);
    for (const FButtonRecord2& record : m_records)
        record.writeToStream(body);
    body.writeByte(0); // CharacterEndFlag
    stream.writeTag(SwfTag::DefineButton2, body);
}

} // namespace sc
