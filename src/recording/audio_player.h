// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio_output.h"
#include "recording/audio_file_reader.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace sc {

// Preview player of one sound file (MP3, WAV or raw) through an audio output.
//
// Use: open(), play() with a callback, later close(); for another file,
// close() first or use a new player. The callback runs on the output's
// thread: with (position, dataSize) in bytes after every block, and with
// (-1, -1) once the output has stopped (at the end of the data or after
// close()). It may call seek() and close(), but must not destroy the player.
class KAudioPlayer {
public:
    using PositionCallback = std::function<void(int64_t position, int64_t total)>;

    // Plays through `output`; by default the sound server's, or the null
    // output when none runs.
    explicit KAudioPlayer(std::unique_ptr<AudioOutput> output = createAudioOutput());
    ~KAudioPlayer();
    KAudioPlayer(const KAudioPlayer&) = delete;
    KAudioPlayer& operator=(const KAudioPlayer&) = delete;

    // Picks the reader by the lower-case extension (".mpg", ".mp1", ".mp2",
    // ".mp3": MP3; ".raw": raw; anything else: WAV) and opens the file. On
    // failure the reader's error (reader()->code() holds its code), and the
    // player stays closed. On a player already open it does nothing and
    // answers ok.
    Status open(const std::filesystem::path& file);
    // Starts playback from the reader's position; an error when the output
    // cannot be started. At the end of the data, or when not open, nothing
    // starts and the answer is ok.
    Status play(PositionCallback callback);
    // Moves the reader; ignored beyond dataSize().
    void seek(int64_t position);
    // Stops the output at once, waits until it has stopped, closes the reader.
    void close();

    bool isOpen() const { return m_opened; }
    bool isPlaying() const { return m_playing; }
    int64_t dataSize() const { return m_reader ? m_reader->dataSize() : 0; }
    // The reader of the last open(); it stays until the next open().
    KBaseAudioFile* reader() const { return m_reader.get(); }
    // The output's first failure since the last play().
    Status status() const { return m_output->status(); }

    int bufferCount() const { return m_bufferCount; }
    size_t bufferSize() const { return m_bufferSize; }

private:
    size_t fill(uint8_t* buffer, size_t size);
    void stopped();

    std::unique_ptr<AudioOutput> m_output;
    std::unique_ptr<KBaseAudioFile> m_reader;
    std::mutex m_readerMutex; // between the output thread's reads and seek()
    PositionCallback m_callback;
    AudioOutput::Format m_format;
    int m_bufferCount = 64;
    size_t m_bufferSize = 512;
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_playing{false};
};

} // namespace sc
