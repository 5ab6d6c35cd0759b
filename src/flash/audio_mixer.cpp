// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/audio_mixer.h"

#include "flash/movie.h"
#include "flash/mp3_frames.h"
#include "flash/swf_sound.h"
#include "flash/swf_sprite.h"
#include "platform/mp3_decoder.h"
#include "platform/mp3_encoder.h"
#include "platform/resampler.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Lies a little inside the 16-bit range, so a clamped sum always fits int16_t: 30000 + 10000
// becomes 32700.
constexpr int kClampLimit = 32700;
constexpr int kFrameRate = TKMovie::kProgramFrameRate;

// Accepts one path component. The name is later joined to m_folder, so separators and the two dot
// names are refused here, before a clip enters a group.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Both ends are inclusive, so ranges overlap when they share at least one frame: 1-10 and 10-20
// do, 1-10 and 11-20 do not.
bool overlaps(const TKAudioMixer::Group& g, int32_t first, int32_t last) {
    return g.firstFrame <= last && first <= g.lastFrame;
}

// Samples that `frames` timeline frames hold at `rate`.
size_t samplesOfFrames(int64_t frames, int rate) {
    // Rounds the whole length once instead of adding up rounded frames, so errors do not pile up.
    // At 11,025 Hz two frames hold 735 samples, while one frame alone, 367.5, is rounded to 368.
    return size_t(std::nearbyint(double(frames) * rate / kFrameRate));
}

int samplesPerSwfFrame(int rate) {
    return int(std::nearbyint(double(rate) / kFrameRate));
}

// Adds a clip's samples into the mix from `pos`, clamping each sum; what
// reaches past the end of the mix is dropped. Returns the new position.
size_t addClamped(std::vector<int16_t>& mix, size_t pos, const int16_t* samples, size_t count) {
    // The test of pos comes first because the sizes are unsigned: with pos past the end, the
    // subtraction would wrap to a huge count.
    const size_t n = pos < mix.size() ? std::min(count, mix.size() - pos) : 0;
    // Clamping happens at each addition, not once at the end, so the order of loud clips can
    // matter: 30000 + 10000 - 10000 gives 22700, while 30000 - 10000 + 10000 gives 30000.
    for (size_t i = 0; i < n; ++i, ++pos)
        mix[pos] = int16_t(std::clamp(int(mix[pos]) + int(samples[i]), -kClampLimit, kClampLimit));
    return pos;
}

// Decodes one clip into the mix from `offset`: stereo is downmixed as
// trunc(left / 2 + right / 2), another rate is converted to `rate`.
void mixClip(const std::filesystem::path& file, int rate, size_t offset, std::vector<int16_t>& mix,
             std::vector<std::string>& errors) {
    Mp3Decoder decoder;
    // A clip that cannot be opened adds a line to errors and leaves the mix untouched, so the
    // other clips of the group are still heard.
    if (!decoder.openFile(file)) {
        errors.push_back("Sound file cannot be decoded: " + file.string() + ": " +
                         decoder.status().message());
        return;
    }
    std::unique_ptr<KResampler> resampler;
    if (decoder.sampleRate() != rate) {
        resampler = std::make_unique<KResampler>(decoder.sampleRate(), rate);
        if (!resampler->isValid()) {
            errors.push_back("Sound file has a sample rate that cannot be converted: " +
                             file.string());
            return;
        }
    }
    const bool stereo = decoder.channels() == 2;
    // The decoder's buffer is planar: the left channel starts at 0 and the right one at
    // kMaxFrameSamples, even when a frame holds fewer samples.
    std::vector<int16_t> frame(2 * Mp3Decoder::kMaxFrameSamples);
    std::vector<int16_t> mono(Mp3Decoder::kMaxFrameSamples);
    std::vector<int16_t> converted;
    size_t pos = offset;
    bool end = false;
    // Decoding stops as soon as the mix is full, so a long file in a short group is not read to
    // its end. A read that yields no samples is skipped; the end is signalled by the flag alone.
    while (!end && pos < mix.size()) {
        const int n = decoder.readFrame(frame.data(), end);
        if (n <= 0)
            continue;
        // The channels are added as int, since two loud samples would overflow 16 bits. The
        // division truncates towards zero: 3 and -6 give -1.
        for (int i = 0; i < n; ++i)
            mono[size_t(i)] = stereo
                                  ? int16_t((int(frame[size_t(i)]) +
                                             int(frame[size_t(i) + Mp3Decoder::kMaxFrameSamples])) /
                                            2)
                                  : frame[size_t(i)];
        if (resampler) {
            converted.clear();
            resampler->resample(mono.data(), n, converted);
            pos = addClamped(mix, pos, converted.data(), converted.size());
        } else {
            pos = addClamped(mix, pos, mono.data(), size_t(n));
        }
    }
    // The resampler may still hold the last samples of the clip; without the flush its tail would
    // be missing. It is pointless once the mix is full.
    if (resampler && pos < mix.size()) {
        converted.clear();
        resampler->flush(converted);
        addClamped(mix, pos, converted.data(), converted.size());
    }
    // Checked after the loop, so the part decoded before the damage stays in the mix and the error
    // is reported besides.
    if (decoder.failed())
        errors.push_back("Sound file is damaged: " + file.string() + ": " +
                         decoder.status().message());
}

// Encodes mono samples as MP3 at `rate` (both channels alike when stereo).
// The last chunk is completed with silence. Nothing when the encoder fails.
std::shared_ptr<std::vector<uint8_t>> encodeMix(const std::vector<int16_t>& mix, int rate,
                                                bool stereo, std::string& error) {
    TLameCoder coder;
    coder.setMode(stereo ? TLameMode::JSTEREO : TLameMode::MONO);
    coder.setSampleRate(rate);
    // Stereo gets twice the mono bitrate, 128 instead of 64 kbit/s, as it carries two channels.
    coder.setBitrate(stereo ? 2 * TKAudioMixer::kMixBitrate : TKAudioMixer::kMixBitrate);
    if (const int r = coder.initStream()) {
        error = "The MP3 encoder cannot start (error " + std::to_string(r) + ")";
        return nullptr;
    }
    const size_t chunk = size_t(coder.chunkSamples());
    // In stereo a chunk counts the samples of both channels, interleaved, so it uses up half as
    // many mono samples: a chunk of 2304 would take 1152 from the mix.
    const size_t perChannel = stereo ? chunk / 2 : chunk;
    std::vector<int16_t> block(chunk);
    std::vector<uint8_t> out(size_t(coder.outputBufferSize()));
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // Shared exit for errors once the stream is open: it fills in the text, closes the encoder and
    // gives the null result.
    auto fail = [&](int r) {
        error = "The MP3 encoder failed (error " + std::to_string(r) + ")";
        coder.closeStream();
        return nullptr;
    };
    for (size_t pos = 0; pos < mix.size(); pos += perChannel) {
        const size_t n = std::min(perChannel, mix.size() - pos);
        // The block is reused, so it is zeroed each round; otherwise a short last chunk would end
        // with samples of the chunk before it.
        std::fill(block.begin(), block.end(), int16_t(0));
        for (size_t i = 0; i < n; ++i) {
            if (stereo)
                block[2 * i] = block[2 * i + 1] = mix[pos + i];
            else
                block[i] = mix[pos + i];
        }
        int produced = 0;
        if (const int r = coder.encodeChunk(block.data(), out.data(), int(out.size()), produced))
            return fail(r);
        bytes->insert(bytes->end(), out.begin(), out.begin() + produced);
    }
    // The encoder holds back data until it is ended. These last bytes must be appended before the
    // stream is closed, or the end of the sound is lost.
    int produced = 0;
    if (const int r = coder.deinitStream(out.data(), int(out.size()), produced))
        return fail(r);
    bytes->insert(bytes->end(), out.begin(), out.begin() + produced);
    coder.closeStream();
    return bytes;
}

} // namespace

// An open group: its MP3 frames (the clip file's or the mix's) and the
// sample budget that decides how many frames each timeline frame takes.
struct TKAudioMixer::Playback {
    explicit Playback(Mp3FrameWalker w) : walker(std::move(w)) {}
    Mp3FrameWalker walker;
    int samplesPerMp3Frame = 0;
    int samplesPerSwfFrame = 0;
    int budget = 0;
};

// Constructor and destructor are defined here, where Playback is complete, because the header just
// declares it and destroying a unique_ptr to it needs the full type.
TKAudioMixer::TKAudioMixer() = default;
TKAudioMixer::~TKAudioMixer() = default;

void TKAudioMixer::clear() {
    m_groups.clear();
    // With the head forgotten, the groups of the next sprite do not follow the format of the
    // previous one. The folder is kept.
    m_head.reset();
}

bool TKAudioMixer::addClip(const std::string& fileName, int32_t firstFrame, int32_t lastFrame) {
    if (firstFrame < 1 || lastFrame < firstFrame || !plainFileName(fileName))
        return false;
    Clip clip{fileName, firstFrame, lastFrame};
    auto it = std::find_if(m_groups.begin(), m_groups.end(),
                           [&](const Slot& s) { return overlaps(s.group, firstFrame, lastFrame); });
    if (it == m_groups.end()) {
        Slot slot;
        slot.group = Group{firstFrame, lastFrame, {std::move(clip)}};
        m_groups.push_back(std::move(slot));
        return true;
    }
    // Kept as an index because erasing a group shifts those behind it; g is fetched again after
    // each erase for the same reason.
    size_t target = size_t(it - m_groups.begin());
    Group* g = &m_groups[target].group;
    g->firstFrame = std::min(g->firstFrame, firstFrame);
    g->lastFrame = std::max(g->lastFrame, lastFrame);
    g->clips.push_back(std::move(clip));

    // The widened range may now reach other groups: take them in, until no
    // group overlaps it any more.
    for (size_t j = 0; j < m_groups.size();) {
        // Example: with groups 1-10, 20-30 and 40-50, a clip at 8-42 joins the first and widens it
        // to 1-42. The scan then takes in 20-30 and 40-50, leaving a single group 1-50. After each
        // merge it starts again from 0 with the new range.
        if (j == target || !overlaps(m_groups[j].group, g->firstFrame, g->lastFrame)) {
            ++j;
            continue;
        }
        Group other = std::move(m_groups[j].group);
        m_groups.erase(m_groups.begin() + std::ptrdiff_t(j));
        if (j < target)
            --target;
        g = &m_groups[target].group;
        g->firstFrame = std::min(g->firstFrame, other.firstFrame);
        g->lastFrame = std::max(g->lastFrame, other.lastFrame);
        for (auto& c : other.clips)
            g->clips.push_back(std::move(c));
        j = 0;
    }
    return true;
}

const TKAudioMixer::Group& TKAudioMixer::group(int index) const {
    // Returned by reference for an index out of range, so callers get an empty group with no clips
    // instead of a failure.
    static const Group empty;
    if (index < 0 || index >= getCount())
        return empty;
    return m_groups[size_t(index)].group;
}

std::optional<std::vector<int16_t>> TKAudioMixer::mixGroup(int index, int sampleRate,
                                                           std::vector<std::string>& errors) const {
    if (index < 0 || index >= getCount() || sampleRate <= 0)
        return std::nullopt;
    const Group& g = m_groups[size_t(index)].group;
    // Both ends count, hence the + 1: frames 10 to 19 are 10 frames, or 7350 samples at 22,050 Hz.
    // The 64-bit type keeps the difference from overflowing.
    const int64_t frames = int64_t(g.lastFrame) - g.firstFrame + 1;
    if (frames > kMaxMixFrames) {
        errors.push_back("Sound group from frame " + std::to_string(g.firstFrame) +
                         " is too long to be mixed");
        return std::nullopt;
    }
    std::vector<int16_t> mix(samplesOfFrames(frames, sampleRate), 0);
    // Each clip starts at its distance from the group's first frame: a clip from frame 13 in a
    // group from frame 10 begins at sample 2205 at 22,050 Hz. A clip that fails leaves silence and
    // does not make the mix fail.
    for (const Clip& clip : g.clips)
        mixClip(m_folder / clip.fileName, sampleRate,
                samplesOfFrames(int64_t(clip.firstFrame) - g.firstFrame, sampleRate), mix, errors);
    return mix;
}

// Does nothing unless a head is still due, so callers need not check. Setting m_head together with
// the flag is what lets openGroup make later groups follow this format.
void TKAudioMixer::writeHead(const StreamFormat& format, bool& headPending, FDTSprite& sprite) {
    if (!headPending)
        return;
    sprite.addObject(std::make_unique<FDTSoundStreamHead2>(
        kSwfSoundFormatMp3, swfSoundRateCode(format.sampleRate), true, format.stereo,
        uint16_t(samplesPerSwfFrame(format.sampleRate))));
    m_head = format;
    headPending = false;
}

bool TKAudioMixer::openMixed(Slot& slot, TKMovie& movie, const StreamFormat& format) {
    // The index is worked out from the slot's address, so slot must be an element of m_groups and
    // not a copy.
    const int index = int(&slot - m_groups.data());
    std::vector<std::string> errors;
    auto mix = mixGroup(index, format.sampleRate, errors);
    // Reported even when there is a mix, since single clips may have failed while the others were
    // mixed.
    for (auto& e : errors)
        movie.reportError(std::move(e));
    if (!mix)
        return false;
    std::string error;
    auto bytes = encodeMix(*mix, format.sampleRate, format.stereo, error);
    if (!bytes) {
        movie.reportError("Sound from frame " + std::to_string(slot.group.firstFrame) +
                          " cannot be mixed: " + error);
        return false;
    }
    auto playback = std::make_unique<Playback>(Mp3FrameWalker(std::move(bytes)));
    auto first = playback->walker.firstHeader();
    if (!first)
        return false;
    // The sample counts come from the first frame really encoded, not from the requested format,
    // so the budget fits the stream that is played.
    playback->samplesPerMp3Frame = first->samplesPerFrame;
    playback->samplesPerSwfFrame = samplesPerSwfFrame(first->sampleRate);
    slot.playback = std::move(playback);
    return true;
}

bool TKAudioMixer::openGroup(Slot& slot, TKMovie& movie, bool& headPending, FDTSprite& sprite) {
    // Without a head of its own to follow, a group keeps its own format.
    const bool followHead = !headPending && m_head;
    const Group& g = slot.group;
    if (g.clips.size() > 1) {
        const StreamFormat format = followHead ? *m_head : StreamFormat{kMixSampleRate, false, 3};
        // The head goes out before the mixing is tried. If that fails, the head stays in the
        // sprite and later groups still follow it.
        writeHead(format, headPending, sprite);
        return openMixed(slot, movie, format);
    }

    const std::filesystem::path file = m_folder / g.clips.front().fileName;
    auto walker = Mp3FrameWalker::open(file);
    if (!walker) {
        movie.reportError(walker.message());
        return false;
    }
    auto first = walker->firstHeader();
    if (!first) {
        movie.reportError("Sound file holds no MPEG audio frame: " + file.string());
        return false;
    }
    const StreamFormat own{first->sampleRate, first->stereo(), first->layer};
    // A single clip in another format than the head cannot be streamed as it is, so it takes the
    // way of a mix with one clip: a 44,100 Hz stereo file under a mono 22,050 Hz head is decoded,
    // converted and encoded again.
    if (followHead && (own.sampleRate != m_head->sampleRate || own.stereo != m_head->stereo ||
                       own.layer != m_head->layer))
        return openMixed(slot, movie, *m_head);

    writeHead(own, headPending, sprite);
    auto playback = std::make_unique<Playback>(std::move(*walker));
    playback->samplesPerMp3Frame = first->samplesPerFrame;
    playback->samplesPerSwfFrame = samplesPerSwfFrame(first->sampleRate);
    slot.playback = std::move(playback);
    return true;
}

void TKAudioMixer::writeBlock(Playback& p, FDTSprite& sprite) {
    if (p.walker.atEnd())
        return;
    // Each timeline frame adds its share of samples to the budget and takes
    // whole MP3 frames while the budget exceeds one; the rest carries over
    // as the next block's seek offset.
    auto block =
        std::make_unique<FDTSoundStreamBlock>(uint16_t(p.samplesPerMp3Frame), uint16_t(p.budget));
    // Example at 22,050 Hz, with 735 samples per timeline frame and 576 per MP3 frame: the first
    // block has offset 0, takes one MP3 frame and leaves 159. The next have offsets 159 and 318
    // and take one each, leaving 318 and 477. The fourth has offset 477, reaches 1212, takes two
    // and leaves 60.
    p.budget += p.samplesPerSwfFrame;
    const auto& owner = p.walker.data();
    while (p.budget > p.samplesPerMp3Frame) {
        auto frame = p.walker.next();
        // The sound ended before the group did. Frames already taken for this block are still
        // written below; later calls return at the top once the walker is at its end.
        if (!frame) {
            p.budget = 0;
            break;
        }
        block->addFrame(owner, frame->data, frame->size);
        p.budget -= p.samplesPerMp3Frame;
    }
    if (block->frameCount() > 0)
        sprite.addObject(std::move(block));
}

bool TKAudioMixer::writeFrame(TKMovie& movie, int frame, bool& headPending, FDTSprite& sprite) {
    bool ok = true;
    // Callers count frames from 0, groups from 1: frame 0 of the sprite opens a group that starts
    // at frame 1.
    const int64_t f = int64_t(frame) + 1;
    for (Slot& slot : m_groups) {
        if (f < slot.group.firstFrame || f > slot.group.lastFrame)
            continue;
        // A group opens at its first frame and nowhere else, so a caller that starts in the middle
        // of a range gets no sound from it. If opening fails, playback stays null: the rest of the
        // range is silent and false is returned for this one frame.
        if (f == slot.group.firstFrame) {
            slot.playback.reset();
            if (!openGroup(slot, movie, headPending, sprite))
                ok = false;
        }
        if (slot.playback)
            writeBlock(*slot.playback, sprite);
        // Frees the sound data once the last block is written. A group of a single frame opens,
        // writes and closes within one call.
        if (f == slot.group.lastFrame)
            slot.playback.reset();
    }
    return ok;
}

} // namespace sc
