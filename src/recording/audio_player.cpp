// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/audio_player.h"
#include "common/text_utils.h"

#include <algorithm>
#include <cctype>

namespace sc {

// Plays one sound file through an audio output that pulls its data. open() picks a reader by
// extension and sizes the buffers, play() starts the output, and the output then calls fill() for
// each buffer and stopped() at the end. The reader is shared between that callback and the
// caller's seek(), so m_readerMutex guards it. Without an output given, a null one stands in.
KAudioPlayer::KAudioPlayer(std::unique_ptr<AudioOutput> output)
    : m_output(output ? std::move(output) : createNullAudioOutput()) {
    m_format.sampleRate = 22050;
}

KAudioPlayer::~KAudioPlayer() {
    m_output->stop();
}

Status KAudioPlayer::open(const std::filesystem::path& file) {
    // An open player ignores the new file and answers Ok; close() must come first to change files.
    if (m_opened)
        return {};
    m_output->stop();
    m_reader.reset();
    const std::string ext = lowerAscii(file.extension().string());
    std::unique_ptr<KBaseAudioFile> reader;
    if (ext == ".mpg" || ext == ".mp1" || ext == ".mp2" || ext == ".mp3")
        reader = std::make_unique<KMp3LameAudioFile>();
    else if (ext == ".raw")
        reader = std::make_unique<KRawAudioFile>();
    else
        reader = std::make_unique<KWavPcmAudioFile>();
    m_reader = std::move(reader);
    if (Status opened = m_reader->open(file); !opened)
        return opened;
    const auto& fmt = m_reader->getFormat();
    m_format.sampleRate = static_cast<int>(fmt.samplesPerSec);
    m_format.bitsPerSample = fmt.bitsPerSample;
    m_format.channels = fmt.channels >= 2 ? 2 : 1;
    // One buffer per 2000 Hz, so 22050 Hz gives 11. A WAV reader has no preferred block size and
    // gets 512-byte buffers.
    m_bufferCount = std::clamp(static_cast<int>(fmt.samplesPerSec / 2000), 2, 64);
    m_bufferSize = static_cast<size_t>(std::max(m_reader->blockSize(), 512));
    m_opened = true;
    return {};
}

Status KAudioPlayer::play(PositionCallback callback) {
    // While playing, the output thread reads the callback: it stays.
    if (m_output->isActive())
        return {};
    m_callback = std::move(callback);
    if (!m_opened)
        return {};
    {
        std::lock_guard lock(m_readerMutex);
        if (m_reader->getPosition() >= m_reader->dataSize())
            return {};
    }
    // Set before the start, so that a stopped() arriving at once is not overwritten.
    m_playing = true;
    Status started = m_output->start(
        m_format, m_bufferSize, m_bufferCount,
        [this](uint8_t* buffer, size_t size) { return fill(buffer, size); }, [this] { stopped(); });
    if (!started)
        m_playing = false;
    return started;
}

size_t KAudioPlayer::fill(uint8_t* buffer, size_t size) {
    int64_t position = 0, total = 0;
    {
        std::lock_guard lock(m_readerMutex);
        if (!m_opened)
            return 0;
        total = m_reader->dataSize();
        size_t n = std::min<size_t>(
            size, static_cast<size_t>(std::max<int64_t>(total - m_reader->getPosition(), 0)));
        if (!m_reader->read(buffer, n))
            n = 0;
        size = n;
        position = m_reader->getPosition();
    }
    // Called after the lock is released, so a callback may itself call seek().
    if (m_callback && position <= total)
        m_callback(position, total);
    return size;
}

void KAudioPlayer::stopped() {
    m_playing = false;
    if (m_callback)
        m_callback(-1, -1);
}

void KAudioPlayer::seek(int64_t position) {
    std::lock_guard lock(m_readerMutex);
    if (m_opened && position <= m_reader->dataSize())
        m_reader->seek(position);
}

void KAudioPlayer::close() {
    if (!m_opened)
        return;
    // Stopped before locking: fill() needs the same mutex and could not finish while it is held
    // here.
    m_output->stop();
    std::lock_guard lock(m_readerMutex);
    m_reader->close();
    m_opened = false;
}

} // namespace sc
