// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/slide.h"
#include "recording/audio_spectrum.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKObjectRegistry;
class TKStream;

// The one format of every clip: MPEG-2 Layer III, mono, 22,050 Hz, 64 kbit/s.
inline constexpr int kClipSampleRate = 22050;
inline constexpr int kClipBitrate = 64;

// The 209-byte MPEG frame InsertSilence writes: a padded 64 kbit/s,
// 22,050 Hz mono Layer III frame with CRC whose granule holds no coded bits,
// so it decodes to 576 samples of silence.
extern const std::array<uint8_t, 209> kSilentMp3Frame;

// What the longer clip edits report to: the shared wait window (may be null)
// and a poll that stops the edit between blocks when it answers true.
struct TKAudioEditProgress {
    WaitWindow* wait = nullptr;
    std::function<bool()> cancelled;
};

// What scene clips and event clips have in common: the clip's fields, its
// record, its peaks and the edits of its sound file. A clip keeps its sound
// as an MP3 in the project's working folder; the subclasses name that file
// and know the list the clip belongs to.
class TKAudioClip {
public:
    TKAudioClip();
    virtual ~TKAudioClip();
    TKAudioClip(const TKAudioClip&) = delete;
    TKAudioClip& operator=(const TKAudioClip&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    uint16_t index() const { return m_index; }
    void setIndex(uint16_t index) { m_index = index; }
    // Length in milliseconds.
    uint32_t duration() const { return m_duration; }
    void setDuration(uint32_t milliseconds) { m_duration = milliseconds; }
    int32_t startFrame() const { return m_startFrame; }
    int32_t endFrame() const { return m_endFrame; }
    virtual void setFrames(int32_t start, int32_t end);
    int32_t timelineRow() const { return m_timelineRow; }
    void setTimelineRow(int32_t row) { m_timelineRow = row; }
    bool locked() const { return m_locked != 0; }
    void setLocked(bool locked) { m_locked = locked ? 1 : 0; }
    bool selected() const { return m_selected != 0; }
    void setSelected(bool selected) { m_selected = selected ? 1 : 0; }
    TKAudioSpectrum& spectrum() { return m_spectrum; }
    const TKAudioSpectrum& spectrum() const { return m_spectrum; }

    // The clip's sound file in the working folder.
    virtual std::filesystem::path getFileName() const = 0;
    // The sound file's name without its folder.
    std::string getShortFileName() const { return getFileName().filename().string(); }
    std::filesystem::path getSpectrumFileName() const;

    // The duration read from the sound file; an error (duration kept) when
    // the file cannot be read.
    Status updateDuration();
    // "mm:ss:zzz" of the duration.
    std::string getDurationText() const;
    // Starts the clip at the playhead and ends it where its sound ends.
    void placeAtPlayhead();
    // The end frame from the start frame and the duration, while the clip is
    // in its list.
    void updateEndFrame();
    // 1 + the highest index of the clips in the list.
    void assignNextIndex();
    // The name trimmed, its first letter upper-cased and, when another clip
    // of the list has it (in any case), " (2)", " (3)"... appended. Stored
    // and returned.
    std::string setUniqueName(std::string name);

    // Points the peaks at the sound file and builds them when their file is
    // missing, with or without the wait window's progress.
    void loadSpectrum();
    void loadSpectrumWithProgress(WaitWindow& wait);

    // The edits of the sound file. A failed edit (kind Cancelled when the
    // progress poll stopped it) leaves the clip and its sound file as they
    // were.
    // Inserts `count` frames of silence at clip frame `at`.
    Status insertSilence(int32_t at, int32_t count, const TKAudioEditProgress& progress = {});
    // Scales the sound by percent / 100, at most so far that the loudest
    // sample reaches 32,700 (65535 normalises).
    Status adjustVolume(int percent, const TKAudioEditProgress& progress = {});
    // Cuts clip frames: with cutMiddle the frames a .. b - 1, with cutHead
    // those before a, else those from a on.
    virtual Status trimFrames(int32_t a, int32_t b, bool cutMiddle, bool cutHead) = 0;

protected:
    // One clip of the list that holds (or will hold) this clip.
    struct TKClipListEntry {
        uint16_t index = 0;
        std::string name;
        bool self = false; // the entry is this clip
    };
    virtual std::vector<TKClipListEntry> listEntries() const = 0;
    // The frame at which the timeline's playhead stands for this clip.
    virtual int32_t playheadFrame() const = 0;
    virtual std::filesystem::path workingFolder() const = 0;
    virtual int nextSnapshotNumber() = 0;
    // The record stores start and end as 32-bit values at this version.
    virtual bool wideFrames(int version) const = 0;

    bool inList() const;
    // The record; see the subclasses for what follows reading it.
    bool saveRecord(TKStream& stream, bool snapshot);
    Status loadRecord(TKStream& stream, bool snapshot);
    // Copies name, frames, row, lock and duration, and the sound and peaks
    // files to this clip's names. An existing target sound is overwritten
    // only when asked; existing target peaks always stay.
    Status copyFrom(const TKAudioClip& source, bool overwriteSound);
    // After an edit replaced the sound: duration, end frame and peaks.
    void soundReplaced(const TKAudioSpectrum::Progress& peaksProgress = {});
    // Replaces the sound file by `bytes` (MPEG frames); false when nothing
    // would be left or the file cannot be written.
    Status replaceSound(const std::vector<uint8_t>& bytes);
    // The program's frame rate (frames per second of every timeline).
    static int32_t frameRate();

    std::string m_name = "Voice Over";
    uint16_t m_index = 0;
    uint32_t m_duration = 0;
    int32_t m_startFrame = 0;
    int32_t m_endFrame = 0;
    int32_t m_timelineRow = 1;
    uint8_t m_locked = 0;
    uint8_t m_selected = 0;
    TKAudioSpectrum m_spectrum;
};

// An audio clip of a scene's timeline, "<scene>s<index>.mp3".
class TKAudio final : public TKAudioClip, public TKSceneClip {
public:
    explicit TKAudio(TKSlide& slide);

    TKSlide& slide() const { return m_slide; }

    // --- TKSceneClip ---
    bool saveToStream(TKStream& stream, bool snapshot) override;
    // Reads the record, then the duration from the sound file and the peaks.
    Status loadFromStream(TKStream& stream, bool snapshot) override;
    const std::string& name() const override { return TKAudioClip::name(); }
    void setName(std::string name) override { TKAudioClip::setName(std::move(name)); }
    uint16_t index() const override { return TKAudioClip::index(); }
    void setIndex(uint16_t index) override { TKAudioClip::setIndex(index); }
    uint32_t duration() const override { return TKAudioClip::duration(); }
    void setDuration(uint32_t milliseconds) override { TKAudioClip::setDuration(milliseconds); }
    int32_t startFrame() const override { return TKAudioClip::startFrame(); }
    int32_t endFrame() const override { return TKAudioClip::endFrame(); }
    void setFrames(int32_t start, int32_t end) override { TKAudioClip::setFrames(start, end); }
    std::filesystem::path getFileName() const override;
    std::filesystem::path getSpectrumFileName() const override {
        return TKAudioClip::getSpectrumFileName();
    }
    // Moves the file when it is already in the clip format, else converts it
    // (the source stays when the conversion fails).
    Status takeOverOldSound(const std::filesystem::path& source) override;

    // A copy on another scene, with its own copies of the sound and peaks
    // (existing files are never overwritten). An error when anything failed.
    Result<std::unique_ptr<TKAudio>> clone(TKSlide& slide) const;

    // Copies MPEG frames of the sound file, leaving out the cut frames.
    Status trimFrames(int32_t a, int32_t b, bool cutMiddle, bool cutHead) override;

protected:
    std::vector<TKClipListEntry> listEntries() const override;
    int32_t playheadFrame() const override;
    std::filesystem::path workingFolder() const override { return m_slide.workingFolder(); }
    int nextSnapshotNumber() override { return m_slide.nextSnapshotNumber(); }
    bool wideFrames(int version) const override;

private:
    TKSlide& m_slide;
};

// Clips of scenes and of interactive objects' events come from these
// factories: the program calls this once at start-up (and tests that read
// clips call it), for the scenes' clip factory and the given registry.
void registerAudioClipKinds(TKObjectRegistry& registry);
void registerAudioClipKinds();

// Helpers shared by the two clip kinds.
namespace audio_clip_detail {

// The index a new clip takes: one above the highest the clips hold (1 for
// none), and 65535 once that is taken.
template <class Clips, class IndexOf> uint16_t nextIndex(const Clips& clips, IndexOf indexOf) {
    uint16_t highest = 0;
    for (const auto& clip : clips)
        highest = std::max<uint16_t>(highest, indexOf(clip));
    return highest < UINT16_MAX ? uint16_t(highest + 1) : UINT16_MAX;
}

// The name trimmed, first letter upper-cased, made unique among `taken`.
std::string uniqueName(const std::string& name, const std::vector<std::string>& taken);
// The sound file is in the clip format throughout (every frame).
bool isClipFormat(const std::filesystem::path& file);

} // namespace audio_clip_detail

} // namespace sc
