// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scenes with real audio clips in a temporary working folder, and clip
// sounds made on the spot.

#include "../recording/clip_fixtures.h"
#include "model/audio_clip.h"
#include "model/audio_event.h"
#include "slide_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace sc::test {

// A project stand-in whose scenes and events make TKAudio and TKAudioEvent
// clips, in a working folder of its own. The scenes' clip factory is put
// back afterwards, so other tests of the binary keep the stored form.
class ClipOwner : public TestOwner {
public:
    ClipOwner() {
        folder = dir.path();
        registerAudioClipKinds(registry);
    }
    ~ClipOwner() override { setSceneClipFactory({}); }

    TempDir dir;
};

// Samples of `seconds` at the clip rate.
inline size_t clipSamples(double seconds) {
    return size_t(seconds * kClipSampleRate);
}

// Writes a clip of a 440 Hz tone at the given level (0..1) to file.
inline void writeToneClip(const std::filesystem::path& file, double seconds, double level = 0.5) {
    writeMp3(file, tone(440, kClipSampleRate, clipSamples(seconds), level), kClipSampleRate, 1,
             kClipBitrate);
}

// Timeline frames a sound of `ms` milliseconds covers.
inline int32_t soundFrames(uint32_t ms) {
    return int32_t(std::trunc(double(ms) / 1000.0 * 30));
}

// The decoded samples of a clip (its only channel).
inline std::vector<int16_t> decodedClip(const std::filesystem::path& file) {
    const Decoded d = decodeMp3(file);
    EXPECT_TRUE(d.ok) << file;
    EXPECT_EQ(d.rate, kClipSampleRate);
    EXPECT_EQ(d.channels, 1);
    return d.first;
}

// Checks a clip the program wrote with the outside tools and keeps a copy.
inline void checkWrittenClip(const std::filesystem::path& file, const std::string& artifact) {
    keepArtifact(file, artifact);
    expectCanonicalClip(file);
}

} // namespace sc::test
