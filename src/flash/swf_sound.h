// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_tag.h"
#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class FSWFStream;
class FObjCollection;

// SWF sound format of MP3 data.
constexpr uint8_t kSwfSoundFormatMp3 = 2;

// DefineSound (14) of a whole MP3 file, which travels to the movie by
// reference. The file is read when the tag is written unless load() read it
// before; a file missing at that point leaves the tag out of the movie.
class FDTDefineSoundMP3 : public FDT {
public:
    enum class FileState { NotRead, Read, Missing, Unreadable, LeftOut };

    // Takes a new character ID from the movie. rateCode is the SWF sound rate
    // (1 for 11,025 Hz, 2 for 22,050 Hz, 3 for 44,100 Hz); sampleCount is the
    // number of samples per channel.
    FDTDefineSoundMP3(FObjCollection& movie, int rateCode, bool stereo, uint32_t sampleCount,
                      std::filesystem::path fileName);

    int rateCode() const { return m_rateCode; }
    bool stereo() const { return m_stereo; }
    uint32_t sampleCount() const { return m_sampleCount; }
    const std::filesystem::path& fileName() const { return m_fileName; }

    // Reads the file now (once; a later call answers the same). An error
    // when it is missing, unreadable or too large for a tag.
    Status load();
    FileState fileState() const { return m_state; }
    // Leaves the tag out of the movie (its owner reported why).
    void leaveOut() { m_state = FileState::LeftOut; }
    const std::vector<uint8_t>& data() const { return m_data; }

    // The format byte after the ID: MP3, the rate, 16-bit, the channels.
    uint8_t formatByte() const;

    // Writes nothing for a missing file or a tag left out; an unreadable file
    // fails the stream.
    void writeToStream(FSWFStream& stream) override;

private:
    int m_rateCode;
    bool m_stereo;
    uint32_t m_sampleCount;
    std::filesystem::path m_fileName;
    FileState m_state = FileState::NotRead;
    std::vector<uint8_t> m_data;
    Status m_loaded; // what the read answered
};

// SoundStreamHead2 (45): the format of the sound stream of a timeline.
class FDTSoundStreamHead2 : public FDT {
public:
    // compression is the SWF sound format (the program passes MP3 and
    // size16 true); sampleCount is the average number of samples per frame.
    FDTSoundStreamHead2(uint8_t compression, int rateCode, bool size16, bool stereo,
                        uint16_t sampleCount);

    uint8_t compression() const { return m_compression; }
    int rateCode() const { return m_rateCode; }
    bool size16() const { return m_size16; }
    bool stereo() const { return m_stereo; }
    uint16_t sampleCount() const { return m_sampleCount; }

    void writeToStream(FSWFStream& stream) override;

private:
    uint8_t m_compression;
    int m_rateCode;
    bool m_size16, m_stereo;
    uint16_t m_sampleCount;
};

// SoundStreamBlock (19) of MP3 frames: the sample count of the frames, the
// seek samples, then the frames' bytes by reference.
class FDTSoundStreamBlock : public FDT {
public:
    FDTSoundStreamBlock(uint16_t samplesPerMp3Frame, uint16_t seekSamples);

    // Takes over one frame's bytes.
    void addFrame(std::vector<uint8_t> frame);
    // A frame inside a block that `owner` keeps alive.
    void addFrame(std::shared_ptr<const void> owner, const uint8_t* data, size_t size);

    uint16_t samplesPerMp3Frame() const { return m_samplesPerMp3Frame; }
    uint16_t seekSamples() const { return m_seekSamples; }
    size_t frameCount() const { return m_frames.size(); }
    // Number of frames x samples per frame.
    uint32_t sampleCount() const { return uint32_t(m_frames.size()) * m_samplesPerMp3Frame; }

    void writeToStream(FSWFStream& stream) override;

private:
    struct Frame {
        std::shared_ptr<const void> owner;
        const uint8_t* data;
        size_t size;
    };
    uint16_t m_samplesPerMp3Frame;
    uint16_t m_seekSamples;
    std::vector<Frame> m_frames;
};

} // namespace sc
