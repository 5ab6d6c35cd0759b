// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"
#include "flash/swf_tag.h"

#include <cstdint>
#include <vector>

namespace sc {

class FSWFStream;
class FObjCollection;

// BUTTONRECORD of DefineButton2: the states it shows in, the character, its
// depth, matrix and colour transform (DefineButton2 records always carry one).
class FButtonRecord2 {
public:
    FButtonRecord2(bool stateHitTest, bool stateDown, bool stateOver, bool stateUp,
                   uint16_t characterId, uint16_t depth, FMatrix matrix, FCXFormWAlpha cxform);

    bool stateHitTest() const { return m_stateHitTest; }
    bool stateDown() const { return m_stateDown; }
    bool stateOver() const { return m_stateOver; }
    bool stateUp() const { return m_stateUp; }
    uint16_t characterId() const { return m_characterId; }
    uint16_t depth() const { return m_depth; }
    const FMatrix& matrix() const { return m_matrix; }
    const FCXFormWAlpha& cxform() const { return m_cxform; }

    void writeToStream(FSWFStream& stream) const;

private:
    bool m_stateHitTest, m_stateDown, m_stateOver, m_stateUp;
    uint16_t m_characterId, m_depth;
    FMatrix m_matrix;
    FCXFormWAlpha m_cxform;
};

// DefineButton2 (34): a button character without condition actions.
class FDTDefineButton2 : public FDT {
public:
    // Takes a new character ID from the movie. Flags bit 0 is TrackAsMenu.
    FDTDefineButton2(FObjCollection& movie, uint8_t flags);

    uint8_t flags() const { return m_flags; }
    void addRecord(FButtonRecord2 record);
    const std::vector<FButtonRecord2>& records() const { return m_records; }

    void writeToStream(FSWFStream& stream) override;

private:
    uint8_t m_flags;
    std::vector<FButtonRecord2> m_records;
};

} // namespace sc
