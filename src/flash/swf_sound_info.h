// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace sc {

class FSWFStream;

// One point of a sound envelope.
struct FSoundEnvelopePoint {
    uint32_t position = 0; // in 44 kHz samples
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

// SOUNDINFO record of StartSound. As the program builds it (all zero) it is
// the single byte 00.
class FSoundInfo {
public:
    FSoundInfo() = default;
    // syncFlags are the four high bits: two reserved, SyncStop, SyncNoMultiple.
    FSoundInfo(uint8_t syncFlags, bool hasEnvelope, bool hasLoops, bool hasOutPoint,
               bool hasInPoint, uint32_t inPoint, uint32_t outPoint, uint16_t loopCount,
               std::vector<FSoundEnvelopePoint> envelope);

    uint8_t syncFlags() const { return m_syncFlags; }
    bool hasEnvelope() const { return m_hasEnvelope; }
    bool hasLoops() const { return m_hasLoops; }
    bool hasOutPoint() const { return m_hasOutPoint; }
    bool hasInPoint() const { return m_hasInPoint; }
    uint32_t inPoint() const { return m_inPoint; }
    uint32_t outPoint() const { return m_outPoint; }
    uint16_t loopCount() const { return m_loopCount; }
    const std::vector<FSoundEnvelopePoint>& envelope() const { return m_envelope; }

    // The envelope count byte is the number of points given (at most 255).
    void writeToStream(FSWFStream& stream) const;

private:
    uint8_t m_syncFlags = 0;
    bool m_hasEnvelope = false, m_hasLoops = false, m_hasOutPoint = false, m_hasInPoint = false;
    uint32_t m_inPoint = 0, m_outPoint = 0;
    uint16_t m_loopCount = 0;
    std::vector<FSoundEnvelopePoint> m_envelope;
};

} // namespace sc
