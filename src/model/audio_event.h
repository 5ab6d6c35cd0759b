// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/audio_clip.h"
#include "model/object_event.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKBase;

// An audio clip on the timeline of one event of an interactive object. Its
// file is named after the owner's scene, the owner (c, b or e and its
// number), the event (s, e or h) and the index: "3c2s1.mp3". Start and end
// are 16-bit frames of the event's timeline.
class TKAudioEvent final : public TKAudioClip, public TKEventClip {
public:
    // A clip for event `event` (1..3) of owner; it belongs to that event's
    // clip list (the caller adds it).
    TKAudioEvent(TKBase& owner, int event);

    TKBase& owner() const { return m_owner; }
    int eventNumber() const { return m_event; }

    // Clamped to 0..65535.
    void setFrames(int32_t start, int32_t end) override;

    // --- TKEventClip ---
    bool saveToStream(TKStream& stream, bool snapshot) override;
    // Reads the record, then the duration from the sound file (the record
    // keeps only its low 16 bits) and the peaks.
    Status loadFromStream(TKStream& stream, bool snapshot) override;
    int32_t endFrame() const override { return TKAudioClip::endFrame(); }
    std::filesystem::path getFileName() const override;
    std::filesystem::path getSpectrumFileName() const override {
        return TKAudioClip::getSpectrumFileName();
    }
    // A copy for event `event` of `owner` with its own sound (an existing
    // target sound is overwritten, existing peaks are kept). Null when
    // anything failed.
    std::unique_ptr<TKEventClip> clone(TKBase& owner, int event) const override;
    void deleteFile() override;

    // Decodes the sound, keeps the samples outside the cut frames and
    // encodes them again.
    Status trimFrames(int32_t a, int32_t b, bool cutMiddle, bool cutHead) override;

protected:
    std::vector<TKClipListEntry> listEntries() const override;
    int32_t playheadFrame() const override;
    std::filesystem::path workingFolder() const override;
    int nextSnapshotNumber() override;
    bool wideFrames(int version) const override;

private:
    TKBase& m_owner;
    int m_event;
};

} // namespace sc
