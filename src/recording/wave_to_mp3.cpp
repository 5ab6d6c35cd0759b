// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/wave_to_mp3.h"

#include "common/byte_order.h"
#include "platform/atomic_file.h"
#include "platform/mp3_decoder.h"
#include "platform/mp3_encoder.h"
#include "platform/resampler.h"
#include "recording/block_buffer.h"
#include "recording/wave_file.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace sc {

namespace {

// Turns audio from a WAV file, an MPEG audio file or memory into a mono MP3. Each converter brings
// its source to 16-bit mono and hands it to a ChunkEncoder, the two file converters through a
// resampler when the rates differ and resampling is asked for. ChunkEncoder collects samples in a
// ring until whole encoder chunks are there, then encodes and writes them. Its open must succeed
// before feed, and finish comes last; returning before finish leaves the output uncommitted.
constexpr int kRingBlocks = 30;

// The encoding half shared by both converters: mono samples go in, whole
// encoder chunks come out of the ring and their MP3 bytes go to the file.
class ChunkEncoder {
public:
    ChunkEncoder(const std::filesystem::path& mp3File, int bitrate, int sampleRate)
        : m_target(mp3File) {
        m_coder.setMode(TLameMode::MONO);
        m_coder.setSampleRate(sampleRate);
        m_coder.setBitrate(bitrate);
    }

    // 0, or the encoder's refusal of its configuration, or -8.
    int open() {
        // The encoder is asked first, so a refused configuration returns before an output file is
        // begun. The buffer sizes below are also taken from the encoder only once it has accepted
        // its settings.
        if (const int r = m_coder.initStream())
            return r;
        m_out.emplace(m_target);
        if (!m_out->isOpen())
            return kConvertCannotCreate;
        // Two bytes for each 16-bit mono sample: a chunk of 1152 samples would be 2304 bytes.
        m_chunkBytes = m_coder.chunkSamples() * 2;
        m_ring = std::make_unique<KBlockBuffer>(m_chunkBytes, kRingBlocks);
        m_mp3.resize(static_cast<size_t>(m_coder.outputBufferSize()));
        m_chunk.resize(static_cast<size_t>(m_coder.chunkSamples()));
        return 0;
    }

    int chunkSamples() const { return m_coder.chunkSamples(); }

    // Encodes every whole chunk; the rest waits for more samples or finish().
    bool feed(const int16_t* samples, size_t count) {
        // The ring is drained after each piece, so the writer never overtakes it.
        const size_t piece = static_cast<size_t>(kRingBlocks - 2) * m_chunkBytes / 2;
        // With chunks of 2304 bytes a piece is 28 * 2304 / 2 = 32256 samples, or 28 blocks.
        // Together with a partial block left from an earlier call that stays below the 30 blocks
        // of the ring.
        while (count > 0) {
            const size_t n = std::min(count, piece);
            m_ring->write(samples, static_cast<int>(n * 2));
            samples += n;
            count -= n;
            if (!drain())
                return false;
        }
        return true;
    }

    // Completes the last chunk with silence, flushes the encoder and puts
    // the file in place. False when anything could not be written.
    bool finish() {
        // Only whole blocks leave the ring, so without padding the tail would be lost. With
        // 2304-byte chunks and 1000 bytes waiting, 1304 zero bytes are added; when nothing waits,
        // no silent chunk is made.
        if (const int partial = m_ring->partialBytes()) {
            const std::vector<uint8_t> silence(static_cast<size_t>(m_chunkBytes - partial), 0);
            m_ring->write(silence.data(), static_cast<int>(silence.size()));
            if (!drain())
                return false;
        }
        int bytes = 0;
        // The encoder's last bytes have to be in the file before commit puts it in place.
        if (m_coder.deinitStream(m_mp3.data(), static_cast<int>(m_mp3.size()), bytes) != 0 ||
            !m_out->write(m_mp3.data(), static_cast<size_t>(bytes)))
            return false;
        m_coder.closeStream();
        return m_out->commit().ok();
    }

private:
    // Encodes whole blocks until the ring has none left; a partial block stays for the next feed
    // or for finish. m_mp3 is reused for each chunk, so its bytes are written out before the next
    // one is encoded.
    bool drain() {
        const uint8_t* block = nullptr;
        std::vector<int16_t>& chunk = m_chunk;
        while (m_ring->getBlock(block)) {
            std::memcpy(chunk.data(), block, chunk.size() * 2);
            int bytes = 0;
            if (m_coder.encodeChunk(chunk.data(), m_mp3.data(), static_cast<int>(m_mp3.size()),
                                    bytes) != 0 ||
                !m_out->write(m_mp3.data(), static_cast<size_t>(bytes)))
                return false;
        }
        return true;
    }

    std::filesystem::path m_target;
    TLameCoder m_coder;
    // Empty until open, so constructing a ChunkEncoder begins no file.
    std::optional<AtomicFile> m_out;
    std::unique_ptr<KBlockBuffer> m_ring;
    std::vector<uint8_t> m_mp3;
    std::vector<int16_t> m_chunk;
    int m_chunkBytes = 0;
};

// The total must not be 0, which both callers check first. In the default rounding mode halves go
// to the even number: 1 of 200 gives 0, 3 of 200 gives 2.
int percentOf(double done, double total) {
    return static_cast<int>(std::nearbyint(done * 100.0 / total));
}

// Hands mono samples to the encoder, through the resampler when there is one.
bool pushSamples(ChunkEncoder& enc, KResampler* resampler, std::vector<int16_t>& mono,
                 std::vector<int16_t>& scratch) {
    std::vector<int16_t>* out = &mono;
    if (resampler) {
        // Emptied first so that only this block's output is fed; the buffer's memory is reused
        // from block to block.
        scratch.clear();
        resampler->resample(mono.data(), static_cast<int>(mono.size()), scratch);
        out = &scratch;
    }
    return enc.feed(out->data(), out->size());
}

// Feeds what the resampler still holds after the last block. It must run before
// ChunkEncoder::finish, which pads the last chunk with silence and would otherwise cut the sound
// short.
bool flushResampler(ChunkEncoder& enc, KResampler* resampler, std::vector<int16_t>& scratch) {
    if (!resampler)
        return true;
    scratch.clear();
    resampler->flush(scratch);
    return enc.feed(scratch.data(), scratch.size());
}

} // namespace

int convertWaveToMp3(const std::filesystem::path& wavFile, const std::filesystem::path& mp3File,
                     int bitrate, bool resample, int sampleRate,
                     const TConvertProgressEvent& onProgress) {
    WaveFileReader wav;
    if (const int r = wav.open(wavFile))
        return r;
    ChunkEncoder enc(mp3File, bitrate, sampleRate);
    if (const int r = enc.open())
        return r;
    const auto& fmt = wav.format();
    const int chunk = enc.chunkSamples();
    // One block holds as many source frames as an encoder chunk has samples, so a full read never
    // splits a frame: 1152 frames of 16-bit stereo are 4608 bytes. Resampling changes the count,
    // which the ring evens out.
    const size_t blockBytes = static_cast<size_t>(chunk) * static_cast<size_t>(wav.frameBytes());
    std::unique_ptr<KResampler> resampler;
    if (resample && static_cast<int>(fmt.samplesPerSec) != sampleRate) {
        resampler = std::make_unique<KResampler>(static_cast<int>(fmt.samplesPerSec), sampleRate);
        if (!resampler->isValid())
            return kWaveUnsupported;
    }

    std::vector<uint8_t> raw(blockBytes);
    std::vector<int16_t> mono, scratch;
    const uint32_t dataSize = wav.dataSize();
    uint64_t done = 0;
    bool cancel = false;
    for (;;) {
        const size_t got = wav.read(raw.data(), raw.size());
        // Checked before the short-count test below, which would otherwise take a read error for
        // the end of the data.
        if (wav.failed())
            return kConvertReadFailed;
        // The division drops an incomplete frame at the end of the data. When the data fills its
        // last block exactly, one more round runs with 0 bytes and feeds nothing.
        waveFramesToMono(fmt, raw.data(), got / static_cast<size_t>(wav.frameBytes()), mono);
        if (!pushSamples(enc, resampler.get(), mono, scratch))
            return kConvertCannotCreate;
        done += got;
        if (onProgress && dataSize > 0)
            onProgress(percentOf(double(done), double(dataSize)), cancel);
        if (got < raw.size() || cancel)
            break;
    }
    // A cancel set during the very last block still counts, because finish has not run and the
    // target is unchanged.
    if (cancel)
        return kConvertCancelled;
    if (!flushResampler(enc, resampler.get(), scratch) || !enc.finish())
        return kConvertCannotCreate;
    // Reported only once the file is in place, so a cancel has nothing left to stop and its flag
    // is ignored.
    if (onProgress && dataSize > 0) {
        bool ignored = false;
        onProgress(100, ignored);
    }
    return kConvertOk;
}

int reencodeMp3(const std::filesystem::path& sourceFile, const std::filesystem::path& mp3File,
                int bitrate, bool resample, int sampleRate,
                const TConvertProgressEvent& onProgress) {
    Mp3Decoder dec;
    // The source is opened before the encoder begins its output, so an unreadable one returns
    // without starting a file.
    if (!dec.openFile(sourceFile))
        return kConvertSourceCannotOpen;
    ChunkEncoder enc(mp3File, bitrate, sampleRate);
    if (const int r = enc.open())
        return r;
    const int channels = dec.channels();
    std::unique_ptr<KResampler> resampler;
    if (resample && dec.sampleRate() != sampleRate) {
        resampler = std::make_unique<KResampler>(dec.sampleRate(), sampleRate);
        if (!resampler->isValid())
            return kConvertSourceCannotOpen;
    }

    // Room for two channels stored one after the other: the right channel starts at
    // kMaxFrameSamples, unlike the interleaved samples of a WAV file.
    std::vector<int16_t> frame(2 * Mp3Decoder::kMaxFrameSamples);
    std::vector<int16_t> mono, scratch;
    bool cancel = false;
    bool end = false;
    while (!end && !cancel) {
        // A call may return samples and set end together; they are still encoded, since the loop
        // tests end only afterwards.
        const int n = dec.readFrame(frame.data(), end);
        if (n > 0) {
            mono.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                mono[i] = channels == 2
                              ? mixStereoSample(frame[i], frame[Mp3Decoder::kMaxFrameSamples + i])
                              : frame[i];
            if (!pushSamples(enc, resampler.get(), mono, scratch))
                return kConvertCannotCreate;
        }
        int64_t doneBytes = 0, totalBytes = 0;
        // Progress is measured in bytes, not samples; with a total of 0 the callback is not
        // called, so such a run cannot be cancelled.
        dec.progress(doneBytes, totalBytes);
        if (onProgress && totalBytes != 0)
            onProgress(percentOf(double(doneBytes), double(totalBytes)), cancel);
    }
    // The loop also ends when decoding breaks off, so this keeps a damaged source from being
    // committed as a shorter MP3. It comes before the cancel test, so a read failure wins when
    // both happen.
    if (dec.failed())
        return kConvertReadFailed;
    if (cancel)
        return kConvertCancelled;
    if (!flushResampler(enc, resampler.get(), scratch) || !enc.finish())
        return kConvertCannotCreate;
    return kConvertOk;
}

int encodeSamplesToMp3(const int16_t* samples, size_t count, const std::filesystem::path& mp3File,
                       int bitrate, int sampleRate) {
    ChunkEncoder enc(mp3File, bitrate, sampleRate);
    if (const int r = enc.open())
        return r;
    // The samples are taken to be at sampleRate already, so no resampler is involved. A count of 0
    // feeds nothing but still goes through finish.
    if (!enc.feed(samples, count) || !enc.finish())
        return kConvertCannotCreate;
    return kConvertOk;
}

} // namespace sc
