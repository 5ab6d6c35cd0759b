// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mp3_encoder.h"

#include <lame/lame.h>

#include <filesystem>

namespace sc {

// Turns 16-bit samples into MP3 data through one libmp3lame handle, m_gf, which is set only while
// a stream is open. The setters merely store values; initStream() passes them to the library and
// derives the chunk and buffer sizes that encodeChunk() and deinitStream() rely on. The mode is
// read again for each chunk, so it must not change while a stream is open. deinitStream() only
// flushes, and closeStream() frees the handle.
TLameCoder::TLameCoder() {
    lame_version_t v{};
    get_lame_version_numerical(&v);
    m_version.dllMajorVersion = static_cast<uint8_t>(v.major);
    m_version.dllMinorVersion = static_cast<uint8_t>(v.minor);
    m_version.majorVersion = static_cast<uint8_t>(v.psy_major);
    m_version.minorVersion = static_cast<uint8_t>(v.psy_minor);
}

TLameCoder::~TLameCoder() {
    closeStream();
}

// The handle and its sizes are left out because each coder closes its own handle; a shared one
// would be closed twice. m_version is left out too, as both coders read it from the same library.
void TLameCoder::assign(const TLameCoder& other) {
    m_sampleRate = other.m_sampleRate;
    m_bitrate = other.m_bitrate;
    m_maxBitrate = other.m_maxBitrate;
    m_quality = other.m_quality;
    m_private = other.m_private;
    m_copyright = other.m_copyright;
    m_original = other.m_original;
    m_crc = other.m_crc;
    m_mode = other.m_mode;
    m_writeVbrHeader = other.m_writeVbrHeader;
    m_enableVbr = other.m_enableVbr;
    m_vbrQuality = other.m_vbrQuality;
    m_defaultExt = other.m_defaultExt;
    m_mp3FileName = other.m_mp3FileName;
    m_inputFiles = other.m_inputFiles;
    m_outputFiles = other.m_outputFiles;
}

void TLameCoder::setMode(int mode) {
    if (mode < 0 || mode > 3)
        return;
    m_mode = static_cast<TLameMode>(mode);
}

void TLameCoder::setEnableVBR(bool on) {
    m_enableVbr = on;
    // The header flag is overwritten in both directions, so a different choice must be set after
    // this call.
    m_writeVbrHeader = on;
}

// With the default extension "a/b.wav" becomes "a/b.mp3". The extension is applied now; a later
// setDefaultExt() does not change names already made.
void TLameCoder::setInputFiles(const std::vector<std::string>& files) {
    m_inputFiles = files;
    m_outputFiles.clear();
    for (const auto& f : files)
        m_outputFiles.push_back(std::filesystem::path(f).replace_extension(m_defaultExt).string());
}

int TLameCoder::initStream() {
    // An earlier stream is freed first, which also zeroes the sizes. The new handle stays in the
    // local gf until everything has succeeded, so each error path closes it and leaves m_gf null.
    closeStream();
    lame_global_flags* gf = lame_init();
    if (!gf)
        return kLameErrNoMoreHandles;
    const bool mono = m_mode == TLameMode::MONO;
    MPEG_mode mode = STEREO;
    switch (m_mode) {
    case TLameMode::STEREO:
        mode = STEREO;
        break;
    case TLameMode::JSTEREO:
        mode = JOINT_STEREO;
        break;
    case TLameMode::DUALCHANNEL:
        mode = DUAL_CHANNEL;
        break;
    case TLameMode::MONO:
        mode = MONO;
        break;
    }
    bool ok = lame_set_num_channels(gf, mono ? 1 : 2) == 0 &&
              lame_set_in_samplerate(gf, m_sampleRate) == 0 &&
              lame_set_out_samplerate(gf, m_sampleRate) == 0 && lame_set_mode(gf, mode) == 0;
    if (!ok || m_sampleRate <= 0 || m_bitrate <= 0) {
        lame_close(gf);
        return kLameErrInvalidFormat;
    }
    // On LAME's scale a lower number means better and slower encoding, so 2 is the high preset and
    // 7 the low one.
    switch (m_quality) {
    case MPEG_QUALITY::NORMAL_QUALITY:
        break; // the library's own default
    case MPEG_QUALITY::LOW_QUALITY:
        lame_set_quality(gf, 7);
        break;
    case MPEG_QUALITY::HIGH_QUALITY:
        lame_set_quality(gf, 2);
        break;
    case MPEG_QUALITY::VOICE_QUALITY:
        lame_set_quality(gf, 5);
        break;
    }
    if (m_enableVbr) {
        lame_set_VBR(gf, vbr_default);
        lame_set_VBR_q(gf, m_vbrQuality);
        // With a variable rate m_bitrate is the lower bound, not the target: the defaults allow
        // 128 to 320 kbps.
        lame_set_VBR_min_bitrate_kbps(gf, m_bitrate);
        lame_set_VBR_max_bitrate_kbps(gf, m_maxBitrate);
    } else {
        lame_set_VBR(gf, vbr_off);
        lame_set_brate(gf, m_bitrate);
    }
    lame_set_bWriteVbrTag(gf, m_writeVbrHeader ? 1 : 0);
    lame_set_error_protection(gf, m_crc ? 1 : 0);
    lame_set_extension(gf, m_private ? 1 : 0);
    lame_set_copyright(gf, m_copyright ? 1 : 0);
    lame_set_original(gf, m_original ? 1 : 0);
    lame_set_emphasis(gf, 0);
    // This must follow all the setters and precede the queries below, since it settles the values
    // the encoder will really use.
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        return kLameErrInvalidFormatParameters;
    }
    // A stream whose output format differs from the request (a bit rate the
    // MPEG version lacks, say) is refused rather than silently adjusted.
    if (lame_get_out_samplerate(gf) != m_sampleRate ||
        (!m_enableVbr && lame_get_brate(gf) != m_bitrate)) {
        lame_close(gf);
        return kLameErrInvalidFormat;
    }
    m_gf = gf;
    const int frame = lame_get_framesize(gf);
    // A 44100 Hz stereo stream has frames of 1152, so a chunk is 2304 values and the buffer 1152 +
    // 288 + 7200 = 8640 bytes. Mono at 22050 Hz gives 576 and 7920.
    m_chunkSamples = frame * (mono ? 1 : 2);
    // The library's documented worst case for one call: 1.25 × samples + 7200.
    m_outputBufferSize = frame + frame / 4 + 7200;
    return 0;
}

int TLameCoder::encodeChunk(const int16_t* samples, uint8_t* output, int outputCapacity,
                            int& outputBytes) {
    outputBytes = 0;
    if (!m_gf)
        return kLameErrInvalidHandle;
    // Checked before any sample is handed over, so the caller can repeat the same chunk with a
    // larger buffer.
    if (outputCapacity < m_outputBufferSize)
        return kLameErrBufferTooSmall;
    int n = 0;
    if (m_mode == TLameMode::MONO)
        n = lame_encode_buffer(m_gf, samples, samples, m_chunkSamples, output, outputCapacity);
    else
        n = lame_encode_buffer_interleaved(m_gf, const_cast<short*>(samples), m_chunkSamples / 2,
                                           output, outputCapacity);
    if (n < 0)
        return n == -1 ? kLameErrBufferTooSmall : kLameErrEncode;
    // 0 bytes is a normal result, as the encoder holds samples back until it can complete a frame.
    outputBytes = n;
    return 0;
}

int TLameCoder::deinitStream(uint8_t* output, int outputCapacity, int& outputBytes) {
    outputBytes = 0;
    if (!m_gf)
        return kLameErrInvalidHandle;
    if (outputCapacity < m_outputBufferSize)
        return kLameErrBufferTooSmall;
    // Flushing pads the last partial frame, so it belongs after the final chunk. The handle stays
    // open until closeStream().
    const int n = lame_encode_flush(m_gf, output, outputCapacity);
    if (n < 0)
        return kLameErrEncode;
    outputBytes = n;
    return 0;
}

void TLameCoder::closeStream() {
    if (m_gf)
        lame_close(m_gf);
    // Clearing the pointer lets initStream() and the destructor call this again without a second
    // lame_close().
    m_gf = nullptr;
    m_chunkSamples = 0;
    m_outputBufferSize = 0;
}

} // namespace sc
