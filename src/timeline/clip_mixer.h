// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio_output.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sc {

class Mp3Decoder;

// One sound output that plays any number of MP3 clips at once: each voice
// decodes its own file, and the output's thread sums the voices that play
// (each at its volume) into one 22,050 Hz mono stream. A voice that cannot
// open its file stays silent. Voices are made, driven and dropped from any
// thread; the output keeps running (silent when nothing plays) from start()
// until stop() or the mixer goes.
class TKClipMixer {
public:
    static constexpr int kRate = 22050;

    // With no output given, the program's sound output (the sound server's,
    // else the null output).
    explicit TKClipMixer(std::unique_ptr<AudioOutput> output = nullptr);
    ~TKClipMixer();
    TKClipMixer(const TKClipMixer&) = delete;
    TKClipMixer& operator=(const TKClipMixer&) = delete;

    // Starts the output; false with error() when it refuses.
    bool start();
    void stop();
    const std::string& error() const { return m_error; }

    // A new voice for the file, stopped at its start; -1 when the file holds
    // no MPEG audio (the caller keeps the handle all the same: it does
    // nothing).
    int addVoice(const std::filesystem::path& file);
    void removeVoice(int voice);
    // Play from the current position, or hold it.
    void setVoicePlaying(int voice, bool playing);
    // Plays from the current position so that its first sample is heard at
    // the time (microseconds on the steady clock), or at once when that
    // sample's time has already been mixed.
    void playVoiceAt(int voice, int64_t heardUs);
    // True while a voice given playVoiceAt() has not begun.
    bool voiceWaiting(int voice) const;
    void setVoiceVolume(int voice, int volume); // 0..1000
    // Moves to the millisecond; false when the voice cannot seek there.
    bool seekVoice(int voice, int64_t milliseconds);

    // Sums the playing voices into count samples (the output's fill calls
    // it; tests call it directly). The first call starts the mixer's sample
    // clock: sample n of the stream is taken to be heard n / kRate seconds
    // after it, which holds while the output never runs dry (it is fed
    // silence when nothing plays).
    void mix(int16_t* out, size_t count);
    // When the stream's sample is heard (steady-clock microseconds); -1
    // before the first mix().
    int64_t sampleTimeUs(int64_t sample) const;
    // Microseconds from now until what is mixed next is heard: the length
    // of the output's queue (at most half a second).
    int64_t leadUs() const;

private:
    struct Voice;
    Voice* find(int voice) const;

    std::unique_ptr<AudioOutput> m_output;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Voice>> m_voices;
    int m_nextId = 1;
    bool m_started = false;
    int64_t m_clockStartUs = -1;
    int64_t m_mixedSamples = 0;
    std::string m_error;
};

// The one MP3 player of a clip that the preview's audio thread drives: the
// state of the media-control player it replaces (open, play, pause, resume,
// stop, seek, volume, prime) on a voice of a shared mixer. Used by one
// thread at a time.
class TMCIMP3 {
public:
    // Opens the file on the mixer; a file that cannot be opened stays silent.
    TMCIMP3(TKClipMixer& mixer, std::filesystem::path fileName);
    // Closes: the voice goes.
    ~TMCIMP3();
    TMCIMP3(const TMCIMP3&) = delete;
    TMCIMP3& operator=(const TMCIMP3&) = delete;

    // Resumes when paused; otherwise starts when not playing. No longer
    // primed in either case.
    void play();
    // As play(), but the sound begins when the time (steady-clock
    // microseconds) is heard: a primed clip started this way ahead of its
    // frame sounds on that frame, not an output buffer later.
    void playAt(int64_t heardUs);
    // Started by playAt() and not yet begun.
    bool waiting() const;
    // Only while playing and not paused.
    void pause();
    // Only while playing; the paused state stays, so the next play() resumes.
    void stop();
    // Clamped to 1000; nothing when unchanged.
    void setVolume(uint16_t value);
    // 0 goes to the start.
    void seek(int64_t milliseconds);
    // Loaded, positioned, silent and paused: ready to play at once.
    void prime();

    const std::filesystem::path& fileName() const { return m_fileName; }
    // The file's name without folder and extension.
    const std::string& alias() const { return m_alias; }
    bool opened() const { return m_voice > 0; }
    bool playing() const { return m_playing; }
    bool paused() const { return m_paused; }
    bool primed() const { return m_primed; }
    uint16_t volume() const { return m_volume; }
    // Set by the preview: the frame at which a primed clip starts (0 none),
    // and whether the clip's speech holds the preview clock.
    int32_t startFrame = 0;
    int32_t holdOwner = 0;

private:
    void apply();

    TKClipMixer& m_mixer;
    std::filesystem::path m_fileName;
    std::string m_alias;
    int m_voice = -1;
    bool m_playing = false;
    bool m_paused = false;
    bool m_primed = false;
    uint16_t m_volume = 1000;
};

} // namespace sc
