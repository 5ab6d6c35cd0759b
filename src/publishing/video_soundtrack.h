// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/scene_sounds.h"
#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKProgressSink;

// The soundtrack of a video export: 22,050 Hz mono 16-bit, counted in movie
// frames of 1/30 s (735 samples each).
inline constexpr int kSoundtrackRate = 22050;
inline constexpr int kSoundtrackFrameSamples = 735;
inline constexpr int kSoundtrackHeaderSize = 46;
inline constexpr const char* kSoundtrackFileName = "_tmp.wav";
inline constexpr const char* kBackgroundRawFileName = "_audioback.tmp";

// Decodes a whole MP3 file to mono samples at the soundtrack's rate: the
// first channel, or with averageChannels the mean of both. A file of
// another rate is resampled so that it plays at its own speed. Empty when
// the file cannot be decoded.
std::vector<int16_t> decodeSoundtrackClip(const std::filesystem::path& file, bool averageChannels);

// Mixes the sounds a video export's scenes added (scene sounds, clicks, key
// clicks), plus the click, key-click and background sounds, into the WAV
// file the encoder reads. Overlapping sounds form groups mixed in memory;
// the gaps between groups are silence (or the background at full level);
// within groups the background plays at the lowered level. A sound that
// outlasts its pause writes its tail right after its end, where the video
// holds its picture for as many frames.
class TKSoundtrack {
public:
    // Files are read from and written to basePath (the working folder).
    explicit TKSoundtrack(std::filesystem::path basePath);

    // Decodes the background into basePath / "_audioback.tmp" (samples padded
    // to whole frames); false when it cannot be decoded or written.
    bool setBackgroundSound(const std::filesystem::path& file, int lowerVolumePercent, bool loop);
    void setClickSound(const std::filesystem::path& file);
    void setKeystrokeSound(const std::filesystem::path& file);
    void setClickSamples(std::vector<int16_t> samples) { m_click = std::move(samples); }
    void setKeystrokeSamples(std::vector<int16_t> samples) { m_keystroke = std::move(samples); }

    // Writes basePath / "_tmp.wav" for the sounds and the total frames of the
    // exporter; an error when the file cannot be written.
    Status write(const TKAudioExporter& sounds, TKProgressSink* progress = nullptr);

    // The groups of sounds as write() mixes them: by start frame, each with
    // its members by end frame.
    struct Group {
        int32_t startFrame = 0;
        int32_t endFrame = 0;
        std::vector<TKAudioRecordEx> members;
    };
    static std::vector<Group> groupSounds(std::vector<TKAudioRecordEx> sounds);

private:
    class Output;
    bool readBackgroundFrame(int16_t* frame);
    void writeFrames(Output& out, const int16_t* samples, int frames, int backgroundPercent);
    void writeSilence(Output& out, int frames);
    void mixGroup(Output& out, const Group& group);

    std::filesystem::path m_base;
    std::vector<int16_t> m_click;
    std::vector<int16_t> m_keystroke;
    std::vector<int16_t> m_background;
    size_t m_backgroundPos = 0;
    bool m_hasBackground = false;
    bool m_backgroundLoop = false;
    int m_backgroundPercent = 0;
    TKProgressSink* m_progress = nullptr;
};

} // namespace sc
