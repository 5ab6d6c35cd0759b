// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lame_global_struct;

namespace sc {

// Channel modes, numbered as the encoder's configuration numbers them.
enum class TLameMode : int { STEREO = 0, JSTEREO = 1, DUALCHANNEL = 2, MONO = 3 };

// Quality presets, numbered as the encoder's configuration numbers them.
enum class MPEG_QUALITY : int {
    NORMAL_QUALITY = 0,
    LOW_QUALITY = 1,
    HIGH_QUALITY = 2,
    VOICE_QUALITY = 3
};

// Version of the encoder library: the library's release and the version of
// its psychoacoustic engine.
struct TLameVersion {
    uint8_t dllMajorVersion = 0;
    uint8_t dllMinorVersion = 0;
    uint8_t majorVersion = 0;
    uint8_t minorVersion = 0;
};

// Error numbers of the encoder stream; all above 0 so that callers can tell
// them from their own negative codes.
constexpr int kLameErrInvalidFormat = 1;           // the encoder rejected rate or bit rate
constexpr int kLameErrInvalidFormatParameters = 2; // another setting was rejected
constexpr int kLameErrNoMoreHandles = 3;           // the encoder could not be created
constexpr int kLameErrInvalidHandle = 4;           // no stream is open
constexpr int kLameErrBufferTooSmall = 5;          // output buffer below outputBufferSize()
constexpr int kLameErrEncode = 6;                  // the encoder failed inside a chunk

// MP3 encoder over libmp3lame with a chunked stream interface.
//
// Calling order: construct, set the properties, initStream(), encodeChunk()
// any number of times, deinitStream(), closeStream(). Each call hands back
// the MP3 bytes it produced, which the caller appends to its file in order.
// Every clip of the program is encoded with mode MONO, sample rate 22050 and
// bit rate 64, which gives MPEG-2 Layer III frames of 576 samples.
//
// The encoder never resamples: the output rate is the input rate. With mode
// MONO a chunk holds chunkSamples() samples of one channel; with any other
// mode it holds chunkSamples() interleaved samples of two channels.
class TLameCoder {
public:
    TLameCoder();
    ~TLameCoder();
    TLameCoder(const TLameCoder&) = delete;
    TLameCoder& operator=(const TLameCoder&) = delete;

    // Copies every setting of another coder (not its stream).
    void assign(const TLameCoder& other);

    int sampleRate() const { return m_sampleRate; }
    void setSampleRate(int hz) { m_sampleRate = hz; }
    int bitrate() const { return m_bitrate; }
    void setBitrate(int kbps) { m_bitrate = kbps; }
    int maxBitrate() const { return m_maxBitrate; }
    void setMaxBitrate(int kbps) { m_maxBitrate = kbps; }
    MPEG_QUALITY quality() const { return m_quality; }
    void setQuality(MPEG_QUALITY q) { m_quality = q; }
    bool privateBit() const { return m_private; }
    void setPrivateBit(bool on) { m_private = on; }
    bool copyright() const { return m_copyright; }
    void setCopyright(bool on) { m_copyright = on; }
    bool original() const { return m_original; }
    void setOriginal(bool on) { m_original = on; }
    bool crc() const { return m_crc; }
    void setCrc(bool on) { m_crc = on; }
    TLameMode mode() const { return m_mode; }
    // Values above 3 are ignored.
    void setMode(int mode);
    void setMode(TLameMode mode) { setMode(static_cast<int>(mode)); }
    bool writeVBRHeader() const { return m_writeVbrHeader; }
    void setWriteVBRHeader(bool on) { m_writeVbrHeader = on; }
    bool enableVBR() const { return m_enableVbr; }
    // Also sets writeVBRHeader.
    void setEnableVBR(bool on);
    int vbrQuality() const { return m_vbrQuality; }
    void setVBRQuality(int q) { m_vbrQuality = q; }

    const std::string& defaultExt() const { return m_defaultExt; }
    void setDefaultExt(const std::string& ext) { m_defaultExt = ext; }
    const std::string& mp3FileName() const { return m_mp3FileName; }
    void setMp3FileName(const std::string& name) { m_mp3FileName = name; }
    const std::vector<std::string>& inputFiles() const { return m_inputFiles; }
    const std::vector<std::string>& outputFiles() const { return m_outputFiles; }
    // Also refills outputFiles() with the same names, extension replaced by defaultExt().
    void setInputFiles(const std::vector<std::string>& files);

    // Version of the linked encoder library, read once at construction.
    const TLameVersion& lameVersion() const { return m_version; }

    // Opens an encoder stream with the current settings. 0 on success (then
    // chunkSamples() and outputBufferSize() are set); otherwise one of the
    // kLameErr numbers and no stream is open.
    int initStream();
    bool isOpen() const { return m_gf != nullptr; }
    // Samples one encodeChunk() call takes (one MP3 frame's worth, both
    // channels counted when not MONO); 0 without a stream.
    int chunkSamples() const { return m_chunkSamples; }
    // Largest number of MP3 bytes one call can return.
    int outputBufferSize() const { return m_outputBufferSize; }

    // Encodes exactly chunkSamples() samples into output (at least
    // outputBufferSize() bytes, given as outputCapacity); outputBytes receives
    // the bytes produced, possibly 0. Returns 0 or a kLameErr number.
    int encodeChunk(const int16_t* samples, uint8_t* output, int outputCapacity, int& outputBytes);
    // Flushes the MP3 bytes the encoder still holds. 0 or a kLameErr number.
    int deinitStream(uint8_t* output, int outputCapacity, int& outputBytes);
    // Closes the stream; harmless without one.
    void closeStream();

private:
    int m_sampleRate = 44100;
    int m_bitrate = 128;
    int m_maxBitrate = 320;
    MPEG_QUALITY m_quality = MPEG_QUALITY::NORMAL_QUALITY;
    bool m_private = false;
    bool m_copyright = false;
    bool m_original = false;
    bool m_crc = true;
    TLameMode m_mode = TLameMode::STEREO;
    bool m_writeVbrHeader = false;
    bool m_enableVbr = false;
    int m_vbrQuality = 4;
    std::string m_defaultExt = ".mp3";
    std::string m_mp3FileName;
    std::vector<std::string> m_inputFiles;
    std::vector<std::string> m_outputFiles;
    TLameVersion m_version;

    lame_global_struct* m_gf = nullptr;
    int m_chunkSamples = 0;
    int m_outputBufferSize = 0;
};

} // namespace sc
