// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class FDTSprite;
class TKMovie;

// Turns the audio clips of a timeline into the one SWF sound stream of the
// sprite that holds the timeline, while the sprite is written frame by frame.
//
// Clips whose frame ranges overlap (or touch) form a group. A group of one
// clip streams the clip's MP3 frames as they are; a group of several clips is
// decoded, mixed into one mono signal (sums clamped to +-32,700), encoded
// again as MP3 and streamed from memory. Groups never overlap one another,
// so a frame carries at most one SoundStreamBlock.
//
// The sprite gets one SoundStreamHead2, with the format of the group opened
// first (mono 22,050 Hz for a mix). A later group whose audio has another
// rate or channel count is converted to the head's format, since a sprite
// plays a single stream.
//
// Calling order: setFolder(), clear(), addClip() for every clip, then
// writeFrame() for every frame of the sprite in increasing order, each
// followed by the caller's ShowFrame. Problems (a missing or undecodable
// clip, an encoder that cannot start) are reported through the movie's
// errors(); the affected audio is left silent and the build goes on.
class TKAudioMixer {
public:
    // Longest group that is decoded and mixed (two hours at 30 frames per
    // second); a longer one is reported and stays silent.
    static constexpr int32_t kMaxMixFrames = 2 * 60 * 60 * 30;

    // Format of the mixes: mono, 22,050 Hz, 64 kbit/s, 735 samples per frame.
    static constexpr int kMixSampleRate = 22050;
    static constexpr int kMixBitrate = 64;

    struct Clip {
        std::string fileName; // relative to folder()
        int32_t firstFrame = 0;
        int32_t lastFrame = 0;
    };

    struct Group {
        int32_t firstFrame = 0; // inclusive, 1-based frame numbers
        int32_t lastFrame = 0;
        std::vector<Clip> clips; // in the order they were added
        int clipCount() const { return int(clips.size()); }
    };

    TKAudioMixer();
    ~TKAudioMixer();
    TKAudioMixer(const TKAudioMixer&) = delete;
    TKAudioMixer& operator=(const TKAudioMixer&) = delete;

    // Folder of the clip files; clip names are single file names inside it.
    const std::filesystem::path& folder() const { return m_folder; }
    void setFolder(std::filesystem::path folder) { m_folder = std::move(folder); }

    // Drops every group (closing what is still open) and forgets the head.
    void clear();

    // Adds a clip playing from firstFrame to lastFrame (1-based, inclusive).
    // It joins the first group whose range overlaps or touches its own;
    // groups that the widened range then reaches are merged into that group,
    // so groups stay apart. False (nothing added) for an empty range, a
    // first frame below 1, or a name that is not a plain file name.
    bool addClip(const std::string& fileName, int32_t firstFrame, int32_t lastFrame);

    int getCount() const { return int(m_groups.size()); }
    const Group& group(int index) const;

    // Adds the sound of frame `frame` (0-based) to the sprite. A group opens
    // at its first frame, writes one block per frame of its range and closes
    // after its last. While headPending is set, the group that opens writes
    // the stream head and clears it. False when a group that opened at this
    // frame stays silent (the reason is in the movie's errors()).
    bool writeFrame(TKMovie& movie, int frame, bool& headPending, FDTSprite& sprite);

    // The mix of a group's clips: mono at `sampleRate`, as many samples as
    // the group's frames hold (frames x sampleRate / 30, rounded), each clip
    // from its own offset, stereo clips downmixed and other rates converted.
    // Samples of a clip that run past the group's end are dropped. Clips that
    // cannot be decoded add silence and a line to `errors`. Nothing when the
    // group is longer than kMaxMixFrames or the rate is refused.
    std::optional<std::vector<int16_t>> mixGroup(int index, int sampleRate,
                                                 std::vector<std::string>& errors) const;

private:
    struct Playback;
    struct StreamFormat {
        int sampleRate = 0;
        bool stereo = false;
        int layer = 3;
    };
    struct Slot {
        Group group;
        std::unique_ptr<Playback> playback;
    };

    // Opens a group at its first frame; false when it stays silent.
    bool openGroup(Slot& slot, TKMovie& movie, bool& headPending, FDTSprite& sprite);
    // Decodes, mixes and re-encodes the group in `format`.
    bool openMixed(Slot& slot, TKMovie& movie, const StreamFormat& format);
    void writeBlock(Playback& playback, FDTSprite& sprite);
    void writeHead(const StreamFormat& format, bool& headPending, FDTSprite& sprite);

    std::filesystem::path m_folder;
    std::vector<Slot> m_groups;
    // Format of the head this mixer wrote for the current sprite.
    std::optional<StreamFormat> m_head;
};

} // namespace sc
