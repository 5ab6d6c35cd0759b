// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/audio_clip_io.h"

#include "flash/mp3_frames.h"
#include "model/audio_clip.h"
#include "platform/resampler.h"

#include <algorithm>

namespace sc {

// ---- ClipSampleReader ----------------------------------------------------------------

ClipSampleReader::ClipSampleReader() : m_frame(2 * Mp3Decoder::kMaxFrameSamples) {}
ClipSampleReader::~ClipSampleReader() = default;

// Closes an earlier file first, so one reader can be used again. A sound already at the clip rate
// gets no resampler and keeps its samples unchanged.
Status ClipSampleReader::open(const std::filesystem::path& file) {
    close();
    if (file.empty() || !m_decoder.openFile(file))
        return {m_decoder.status().kind(),
                "Cannot decode " + file.string() + ": " + m_decoder.status().message()};
    if (m_decoder.sampleRate() != kClipSampleRate) {
        m_resampler = std::make_unique<KResampler>(m_decoder.sampleRate(), kClipSampleRate);
        if (!m_resampler->isValid()) {
            // Closes the decoder again, so next answers false after a failed open.
            close();
            return {ErrorKind::Unsupported,
                    "Cannot convert the sample rate of " + file.string() + "."};
        }
    }
    return {};
}

void ClipSampleReader::close() {
    m_decoder.close();
    m_resampler.reset();
    m_end = false;
    m_flushed = false;
}

// True means call again, even when the block is empty. The count in decoded is samples per channel
// before resampling, so it can differ from the block's size.
bool ClipSampleReader::next(std::vector<int16_t>& block, int& decoded) {
    block.clear();
    decoded = 0;
    if (!m_decoder.isOpen())
        return false;
    // The resampler still holds samples when the decoder is done. They are handed out in one extra
    // call, and m_flushed keeps that from happening twice.
    if (m_end) {
        if (!m_resampler || m_flushed)
            return false;
        m_flushed = true;
        m_resampler->flush(block);
        decoded = int(block.size());
        return !block.empty();
    }
    const int n = m_decoder.readFrame(m_frame.data(), m_end);
    // No samples before the end just means another turn. At the end the caller must come back only
    // if a resampler has a tail to give.
    if (n <= 0)
        return !m_end || (m_resampler && !m_flushed);
    decoded = n;
    const int16_t* mono = m_frame.data();
    // The two channels lie one after the other, the second starting at kMaxFrameSamples. They are
    // averaged in int, where the sum cannot overflow: 1,000 and 2,000 give 1,500.
    if (m_decoder.channels() == 2) {
        m_mono.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            m_mono[size_t(i)] = int16_t(
                (int(m_frame[size_t(i)]) + m_frame[size_t(i) + Mp3Decoder::kMaxFrameSamples]) / 2);
        mono = m_mono.data();
    }
    if (m_resampler)
        m_resampler->resample(mono, n, block);
    else
        block.assign(mono, mono + n);
    return true;
}

// A total of 0 gives 0 instead of a division by zero, and 250 of 1,000 gives 25.
int ClipSampleReader::percent() const {
    int64_t done = 0;
    int64_t total = 0;
    m_decoder.progress(done, total);
    return total > 0 ? int(std::clamp<int64_t>(done * 100 / total, 0, 100)) : 0;
}

// ---- ClipEncoder ---------------------------------------------------------------------

Status ClipEncoder::start() {
    m_coder.setMode(TLameMode::MONO);
    m_coder.setSampleRate(kClipSampleRate);
    m_coder.setBitrate(kClipBitrate);
    const int result = m_coder.initStream();
    if (result != 0)
        return {ErrorKind::Failed,
                "The MP3 encoder cannot start (error " + std::to_string(result) + ")."};
    // Sized only once the stream is initialised. A chunk that is not empty is also the sign that
    // the encoder was started, which add and finish test.
    m_chunk.assign(size_t(m_coder.chunkSamples()), 0);
    m_buffer.resize(size_t(m_coder.outputBufferSize()));
    m_fill = 0;
    m_samples = 0;
    m_out.clear();
    m_failure = 0;
    return {};
}

// Passes the whole chunk on, so it must be full or padded by now.
void ClipEncoder::encodeChunk() {
    int written = 0;
    const int r =
        m_coder.encodeChunk(m_chunk.data(), m_buffer.data(), int(m_buffer.size()), written);
    // Only the first error is kept; finish reports it, so add needs no result.
    if (r != 0 && m_failure == 0)
        m_failure = r;
    if (r == 0)
        m_out.insert(m_out.end(), m_buffer.begin(), m_buffer.begin() + written);
    // Emptied after an error too, otherwise add would find no room and never end.
    m_fill = 0;
}

// Gathers blocks of any size into full chunks. With 1,152 samples to a chunk and 1,000 waiting,
// 500 more complete one chunk with 152 and leave 348 for the next.
void ClipEncoder::add(const int16_t* samples, size_t count) {
    if (m_chunk.empty())
        return;
    m_samples += int64_t(count);
    while (count > 0) {
        const size_t n = std::min(count, m_chunk.size() - m_fill);
        std::copy(samples, samples + n, m_chunk.begin() + std::ptrdiff_t(m_fill));
        m_fill += n;
        samples += n;
        count -= n;
        // Encoding at once leaves room for at least one sample on the next turn, so the loop moves
        // on.
        if (m_fill == m_chunk.size())
            encodeChunk();
    }
}

// Ends the stream and gives the whole MP3, after which start must be called before more samples
// are added.
Result<std::vector<uint8_t>> ClipEncoder::finish() {
    if (m_chunk.empty())
        return Error{ErrorKind::Failed, "The MP3 encoder was not started."};
    if (m_fill > 0) {
        // The rest of the chunk still holds older samples, so it is silenced before the last real
        // ones are encoded.
        std::fill(m_chunk.begin() + std::ptrdiff_t(m_fill), m_chunk.end(), int16_t(0));
        encodeChunk();
    }
    int written = 0;
    // The encoder hands out the bytes it was still holding back, without which the end of the
    // sound would be missing.
    const int r = m_coder.deinitStream(m_buffer.data(), int(m_buffer.size()), written);
    if (r == 0)
        m_out.insert(m_out.end(), m_buffer.begin(), m_buffer.begin() + written);
    else if (m_failure == 0)
        m_failure = r;
    m_coder.closeStream();
    m_chunk.clear();
    if (m_failure != 0)
        return Error{ErrorKind::Failed,
                     "The MP3 encoder failed (error " + std::to_string(m_failure) + ")."};
    std::vector<uint8_t> mp3;
    // Without any samples the result is empty, whatever the encoder wrote, and replaceSound then
    // refuses it.
    if (m_samples > 0)
        mp3 = std::move(m_out);
    m_out.clear();
    return mp3;
}

// ---- Mp3FrameCopier ------------------------------------------------------------------

Status Mp3FrameCopier::open(const std::filesystem::path& file) {
    Result<Mp3FrameWalker> walker =
        file.empty() ? Result<Mp3FrameWalker>(ErrorKind::Missing, "") : Mp3FrameWalker::open(file);
    const std::string why = walker.message();
    std::optional<Mp3FrameWalker::Frame> first;
    if (walker)
        first = walker->next();
    // A file that opens but holds no frame is malformed; one that does not open keeps the walker's
    // kind of error.
    if (!first)
        return {walker ? ErrorKind::Malformed : walker.error().kind,
                "Cannot read the MPEG frames of " + file.string() +
                    (why.empty() ? "." : ": " + why)};
    m_data = walker->data();
    // Copying begins at the first frame, so bytes in front of it do not reach the new sound.
    m_pos = first->offset;
    m_end = walker->audioEnd();
    m_samplesPerFrame = first->header.samplesPerFrame;
    m_broken = false;
    return {};
}

// Takes whole frames until the budget is used up, and the position stays for the next call. A
// budget of 1,470 at 576 samples falls to 894, 318 and -258, so three frames go; the excess is not
// charged to the next take.
void Mp3FrameCopier::take(int64_t budget, bool skip, int samplesPerFrame,
                          std::vector<uint8_t>& out) {
    if (!m_data || m_broken || samplesPerFrame <= 0)
        return;
    const std::vector<uint8_t>& d = *m_data;
    while (budget >= 1 && m_pos < m_end) {
        if (m_end - m_pos < 4) {
            m_broken = true;
            // A damaged spot ends this take and makes later ones do nothing. What was copied
            // before it stays in the output.
            return;
        }
        const uint32_t word = uint32_t(d[m_pos]) << 24 | uint32_t(d[m_pos + 1]) << 16 |
                              uint32_t(d[m_pos + 2]) << 8 | uint32_t(d[m_pos + 3]);
        const std::optional<Mp3FrameHeader> h = decodeMp3FrameHeader(word);
        // A length of at least 4 makes the position advance, and comparing with the bytes left
        // keeps the copy inside the audio.
        if (!h || h->frameLength < 4 || size_t(h->frameLength) > m_end - m_pos) {
            m_broken = true;
            return;
        }
        // Skipped frames use up the budget in the same way, which is how a cut is made.
        if (!skip)
            out.insert(out.end(), d.begin() + std::ptrdiff_t(m_pos),
                       d.begin() + std::ptrdiff_t(m_pos + size_t(h->frameLength)));
        m_pos += size_t(h->frameLength);
        budget -= samplesPerFrame;
    }
}

} // namespace sc
