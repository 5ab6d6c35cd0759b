// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_sound.h"

#include "flash/mp3_frames.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"

#include <fstream>
#include <system_error>

namespace sc {

// Writes three kinds of SWF sound tag: a whole MP3 file as one DefineSound, the format header of a
// timeline's sound stream, and a stream block of MP3 frames. Each tag fills a sub-stream with its
// body and passes that to writeTag() with its tag code. For the MP3 file, the read state decides
// whether the tag is written, skipped or fails the stream. Sound bytes go into the body by
// reference, so a tag has to outlive the output that still points at its data.
FDTDefineSoundMP3::FDTDefineSoundMP3(FObjCollection& movie, int rateCode, bool stereo,
                                     uint32_t sampleCount, std::filesystem::path fileName)
    : FDT(movie), m_rateCode(rateCode), m_stereo(stereo), m_sampleCount(sampleCount),
      m_fileName(std::move(fileName)) {}

Status FDTDefineSoundMP3::load() {
    // The first attempt settles the answer: later calls return m_loaded without touching the disk,
    // and so does a call after leaveOut().
    if (m_state != FileState::NotRead)
        return m_loaded;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_fileName, ec)) {
        m_state = FileState::Missing;
        return m_loaded = {ErrorKind::Missing, "Sound file not found: " + m_fileName.string()};
    }
    // Set before the attempt so that each early return below leaves Unreadable behind; the state
    // becomes Read once m_data holds the bytes.
    m_state = FileState::Unreadable;
    const Status unreadable(ErrorKind::Io, "Sound file cannot be read: " + m_fileName.string());
    uint64_t size = std::filesystem::file_size(m_fileName, ec);
    if (ec)
        return m_loaded = unreadable;
    if (size > kMaxMp3FileSize)
        return m_loaded = {ErrorKind::TooLarge, "Sound file is too large: " + m_fileName.string()};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream in(m_fileName, std::ios::binary);
    // A file that shrank since file_size() fails here as a short read, while an empty file passes
    // and leaves m_data empty.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return m_loaded = unreadable;
    m_data = std::move(bytes);
    m_state = FileState::Read;
    return m_loaded = {};
}

// The format takes the top four bits, then two for the rate, one for 16-bit and one for stereo:
// rate 3 in stereo gives 0x20 + 0x0C + 0x02 + 0x01 = 0x2F.
uint8_t FDTDefineSoundMP3::formatByte() const {
    return uint8_t(kSwfSoundFormatMp3 << 4 | (m_rateCode & 3) << 2 | 1 << 1 | (m_stereo ? 1 : 0));
}

void FDTDefineSoundMP3::writeToStream(FSWFStream& stream) {
    (void)load();
    if (m_state == FileState::Missing || m_state == FileState::LeftOut)
        return;
    if (m_state != FileState::Read) {
        stream.fail(m_loaded.message());
        return;
    }
    // Tested before formatByte(), whose two-bit mask would turn a rate code of 4 into 0.
    if (m_rateCode < 0 || m_rateCode > 3) {
        stream.fail("Sound " + std::to_string(m_id) + ": rate code " + std::to_string(m_rateCode));
        return;
    }
    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    body.writeByte(formatByte());
    body.writeDWord(m_sampleCount);
    body.writeWord(0); // SeekSamples of the MP3 sound data
    body.appendChunk(m_data.data(), m_data.size());
    stream.writeTag(SwfTag::DefineSound, body);
}

FDTSoundStreamHead2::FDTSoundStreamHead2(uint8_t compression, int rateCode, bool size16,
                                         bool stereo, uint16_t sampleCount)
    : m_compression(compression), m_rateCode(rateCode), m_size16(size16), m_stereo(stereo),
      m_sampleCount(sampleCount) {}

void FDTSoundStreamHead2::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    {
        // The sixteen bits fill two bytes, so the words after this block start on a byte boundary.
        // MP3 at rate 3, 16-bit stereo, gives 0x0F and 0x2F.
        SwfBitWriter bits(body);
        bits.writeUB(0, 4); // reserved
        bits.writeUB(m_rateCode, 2, "SoundStreamHead2.PlaybackSoundRate");
        bits.writeBit(m_size16);
        bits.writeBit(m_stereo);
        bits.writeUB(m_compression, 4, "SoundStreamHead2.StreamSoundCompression");
        bits.writeUB(m_rateCode, 2, "SoundStreamHead2.StreamSoundRate");
        bits.writeBit(m_size16);
        bits.writeBit(m_stereo);
    }
    body.writeWord(m_sampleCount);
    if (m_compression == kSwfSoundFormatMp3)
        body.writeWord(0); // LatencySeek
    stream.writeTag(SwfTag::SoundStreamHead2, body);
}

FDTSoundStreamBlock::FDTSoundStreamBlock(uint16_t samplesPerMp3Frame, uint16_t seekSamples)
    : m_samplesPerMp3Frame(samplesPerMp3Frame), m_seekSamples(seekSamples) {}

void FDTSoundStreamBlock::addFrame(std::vector<uint8_t> frame) {
    if (frame.empty())
        return;
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(frame));
    // Pointer and size are taken before `owned` is moved into the list, since it is null
    // afterwards.
    const uint8_t* data = owned->data();
    size_t size = owned->size();
    m_frames.push_back({std::move(owned), data, size});
}

void FDTSoundStreamBlock::addFrame(std::shared_ptr<const void> owner, const uint8_t* data,
                                   size_t size) {
    if (data && size)
        m_frames.push_back({std::move(owner), data, size});
}

void FDTSoundStreamBlock::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    // The total can outgrow its 16-bit field: at 1,152 samples per frame, 56 frames make 64,512
    // but 57 make 65,664.
    body.writeU16Checked(sampleCount(), "SoundStreamBlock.SampleCount");
    body.writeWord(m_seekSamples);
    for (const Frame& f : m_frames)
        body.appendChunk(f.data, f.size);
    stream.writeTag(SwfTag::SoundStreamBlock, body);
}

} // namespace sc
