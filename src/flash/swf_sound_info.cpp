// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_sound_info.h"

#include "flash/swf_bit_writer.h"

namespace sc {

// Holds the values of a SOUNDINFO record and writes them as one byte of flags followed by the
// optional fields whose flag is set. Flags and values are stored independently: a loop count given
// with hasLoops false is kept but not written.
FSoundInfo::FSoundInfo(uint8_t syncFlags, bool hasEnvelope, bool hasLoops, bool hasOutPoint,
                       bool hasInPoint, uint32_t inPoint, uint32_t outPoint, uint16_t loopCount,
                       std::vector<FSoundEnvelopePoint> envelope)
    : m_syncFlags(syncFlags), m_hasEnvelope(hasEnvelope), m_hasLoops(hasLoops),
      m_hasOutPoint(hasOutPoint), m_hasInPoint(hasInPoint), m_inPoint(inPoint),
      m_outPoint(outPoint), m_loopCount(loopCount), m_envelope(std::move(envelope)) {}

void FSoundInfo::writeToStream(FSWFStream& stream) const {
    {
        SwfBitWriter bits(stream);
        bits.writeUB(m_syncFlags, 4, "SOUNDINFO.SyncFlags");
        bits.writeBit(m_hasEnvelope);
        bits.writeBit(m_hasLoops);
        bits.writeBit(m_hasOutPoint);
        bits.writeBit(m_hasInPoint);
    }
    // The fields follow in the reverse order of their flag bits: in point, out point, loops,
    // envelope. With just hasLoops set and no sync flags, the record is the byte 04 and the loop
    // count.
    if (m_hasInPoint)
        stream.writeDWord(m_inPoint);
    if (m_hasOutPoint)
        stream.writeDWord(m_outPoint);
    if (m_hasLoops)
        stream.writeWord(m_loopCount);
    if (m_hasEnvelope) {
        stream.writeUB(int64_t(m_envelope.size()), 8, "SOUNDINFO.EnvPoints");
        for (const FSoundEnvelopePoint& p : m_envelope) {
            stream.writeDWord(p.position);
            stream.writeWord(p.leftLevel);
            stream.writeWord(p.rightLevel);
        }
    }
}

} // namespace sc
