// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_soundtrack.h"

#include "model/project.h"
#include "platform/mp3_decoder.h"
#include "platform/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Builds the soundtrack of a video as one WAV file, movie frame by movie frame. Clips are decoded
// to mono samples at one rate, overlapping sounds are gathered into groups, and write() goes
// through the groups in time order, mixing each in memory and filling the gaps between them. The
// background has a single read position that moves on with every frame written, in groups, tails
// and gaps alike, so it runs on without a break. The background, click and keystroke sounds have
// to be set before write().
constexpr int kClip = 32700;

// Sums are limited instead of wrapping round: 30000 + 10000 gives 32700.
inline int16_t clipSample(int v) {
    return int16_t(std::clamp(v, -kClip, kClip));
}

// Lowest byte first, as WAV wants it: 22050 (0x5622) in four bytes is 22 56 00 00.
void putLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The 46-byte header: an 18-byte format chunk of 22,050 Hz mono 16-bit PCM.
std::string waveHeader(uint32_t dataBytes) {
    std::string h = "RIFF";
    // A RIFF size leaves out the 8 bytes of its own tag and length field, which makes it the data
    // plus 38.
    putLe(h, dataBytes + kSoundtrackHeaderSize - 8, 4);
    h += "WAVEfmt ";
    putLe(h, 18, 4);
    putLe(h, 1, 2);
    putLe(h, 1, 2);
    putLe(h, kSoundtrackRate, 4);
    putLe(h, kSoundtrackRate * 2, 4);
    putLe(h, 2, 2);
    putLe(h, 16, 2);
    // The empty extension field is what makes the format chunk 18 bytes long and the header 12 + 8
    // + 18 + 8 = 46.
    putLe(h, 0, 2);
    h += "data";
    putLe(h, dataBytes, 4);
    return h;
}

} // namespace

std::vector<int16_t> decodeSoundtrackClip(const fs::path& file, bool averageChannels) {
    std::vector<int16_t> out;
    Mp3Decoder decoder;
    if (!decoder.openFile(file))
        return out;
    const int rate = decoder.sampleRate();
    const bool stereo = decoder.channels() == 2;
    // The channels lie one after the other, not interleaved: the second starts at
    // kMaxFrameSamples.
    std::vector<int16_t> buffer(2 * Mp3Decoder::kMaxFrameSamples);
    std::vector<int16_t> mono;
    bool end = false;
    while (!end) {
        const int n = decoder.readFrame(buffer.data(), end);
        for (int i = 0; i < n; ++i) {
            const int l = buffer[size_t(i)];
            if (averageChannels && stereo) {
                const int r = buffer[size_t(Mp3Decoder::kMaxFrameSamples + i)];
                // Halving before adding keeps the mean within 16 bits; halves round away from
                // zero, so 3 and 4 give 4.
                mono.push_back(int16_t(std::lround(l / 2.0 + r / 2.0)));
            } else {
                mono.push_back(int16_t(l));
            }
        }
    }
    if (rate == kSoundtrackRate || rate <= 0)
        return mono;
    // A clip of another rate (a foreign or hand-edited project) would play
    // at the wrong speed without this.
    KResampler resampler(rate, kSoundtrackRate);
    if (!resampler.isValid())
        return {};
    resampler.resample(mono.data(), int(mono.size()), out);
    resampler.flush(out);
    return out;
}

// The WAV file as it is written: samples go through a buffer, the header is
// rewritten at the end.
class TKSoundtrack::Output {
public:
    // The header with length 0 only reserves its 46 bytes; close() writes the real one over it.
    explicit Output(const fs::path& file) : m_file(file, std::ios::binary | std::ios::trunc) {
        m_file.write(waveHeader(0).data(), kSoundtrackHeaderSize);
    }
    void put(const int16_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const auto v = uint16_t(samples[i]);
            m_buffer.push_back(char(v & 0xFF));
            m_buffer.push_back(char(v >> 8));
        }
        m_bytes += 2 * count;
        if (m_buffer.size() >= (1u << 20))
            flush();
    }
    // The buffer has to be flushed before the seek, or the last samples would land on the header.
    // A stream failure stays set, so a write that failed earlier is reported here too.
    bool close() {
        flush();
        m_file.seekp(0);
        m_file.write(waveHeader(uint32_t(m_bytes)).data(), kSoundtrackHeaderSize);
        m_file.close();
        return !m_file.fail();
    }
    bool good() const { return m_file.good(); }

private:
    void flush() {
        m_file.write(m_buffer.data(), std::streamsize(m_buffer.size()));
        m_buffer.clear();
    }
    std::ofstream m_file;
    std::string m_buffer;
    uint64_t m_bytes = 0;
};

TKSoundtrack::TKSoundtrack(fs::path basePath) : m_base(std::move(basePath)) {}

bool TKSoundtrack::setBackgroundSound(const fs::path& file, int lowerVolumePercent, bool loop) {
    m_background = decodeSoundtrackClip(file, false);
    // Rounds up to whole frames, 1000 samples to 1470, so that reading frame by frame ends exactly
    // at the end of the data.
    const size_t padded = (m_background.size() + kSoundtrackFrameSamples - 1) /
                          kSoundtrackFrameSamples * kSoundtrackFrameSamples;
    m_background.resize(padded, 0);
    m_backgroundPos = 0;
    m_backgroundLoop = loop;
    m_backgroundPercent = std::clamp(lowerVolumePercent, 0, 100);
    m_hasBackground = !m_background.empty();
    std::ofstream raw(m_base / kBackgroundRawFileName, std::ios::binary | std::ios::trunc);
    for (int16_t s : m_background) {
        const auto v = uint16_t(s);
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        raw.write(b, 2);
    }
    raw.close();
    return m_hasBackground && !raw.fail();
}

void TKSoundtrack::setClickSound(const fs::path& file) {
    m_click = decodeSoundtrackClip(file, false);
}

void TKSoundtrack::setKeystrokeSound(const fs::path& file) {
    m_keystroke = decodeSoundtrackClip(file, false);
}

// Answers false, leaving the frame untouched, when there is no background or it has ended without
// looping; callers then supply their own samples.
bool TKSoundtrack::readBackgroundFrame(int16_t* frame) {
    if (!m_hasBackground)
        return false;
    if (m_background.size() - m_backgroundPos < size_t(kSoundtrackFrameSamples)) {
        if (!m_backgroundLoop)
            return false;
        m_backgroundPos = 0;
    }
    std::memcpy(frame, m_background.data() + m_backgroundPos,
                sizeof(int16_t) * kSoundtrackFrameSamples);
    m_backgroundPos += kSoundtrackFrameSamples;
    return true;
}

void TKSoundtrack::writeFrames(Output& out, const int16_t* samples, int frames,
                               int backgroundPercent) {
    int16_t frame[kSoundtrackFrameSamples];
    int16_t background[kSoundtrackFrameSamples];
    for (int f = 0; f < frames; ++f) {
        std::memcpy(frame, samples + size_t(f) * kSoundtrackFrameSamples, sizeof(frame));
        // With a background at 30 percent, a sample of 1000 over 2000 becomes 1000 + 600 = 1600.
        if (readBackgroundFrame(background))
            for (int i = 0; i < kSoundtrackFrameSamples; ++i)
                frame[i] = clipSample(frame[i] + background[i] * backgroundPercent / 100);
        out.put(frame, kSoundtrackFrameSamples);
    }
    if (m_progress)
        m_progress->processMessages();
}

// A gap carries the background as it is, without the lowering used inside groups.
void TKSoundtrack::writeSilence(Output& out, int frames) {
    int16_t frame[kSoundtrackFrameSamples];
    for (int f = 0; f < frames; ++f) {
        if (!readBackgroundFrame(frame))
            std::memset(frame, 0, sizeof(frame));
        out.put(frame, kSoundtrackFrameSamples);
    }
}

std::vector<TKSoundtrack::Group> TKSoundtrack::groupSounds(std::vector<TKAudioRecordEx> sounds) {
    std::vector<Group> groups;
    while (!sounds.empty()) {
        Group g{sounds.front().startFrame, sounds.front().endFrame, {sounds.front()}};
        sounds.erase(sounds.begin());
        // The search starts over after each sound taken in, because the wider range may now reach
        // one passed over before. With 1-10, 15-20 and 8-16, the second is missed at first, the
        // third widens the group to 16, and then the second joins.
        for (bool found = true; found;) {
            found = false;
            for (auto it = sounds.begin(); it != sounds.end(); ++it) {
                // Both ends are inclusive: 1-10 and 10-20 overlap, 1-10 and 11-20 do not.
                if (g.endFrame >= it->startFrame && it->endFrame >= g.startFrame) {
                    g.startFrame = std::min(g.startFrame, it->startFrame);
                    g.endFrame = std::max(g.endFrame, it->endFrame);
                    g.members.push_back(*it);
                    sounds.erase(it);
                    found = true;
                    break;
                }
            }
        }
        groups.push_back(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.startFrame < b.startFrame; });
    for (Group& g : groups)
        std::stable_sort(g.members.begin(), g.members.end(),
                         [](const TKAudioRecordEx& a, const TKAudioRecordEx& b) {
                             // mixGroup relies on this order, as it writes the tails while moving
                             // forward through the group.
                             return a.endFrame < b.endFrame;
                         });
    return groups;
}

// Mixes all members into one buffer first, then writes that buffer in pieces, putting each
// member's tail in after the frame where the member ends.
void TKSoundtrack::mixGroup(Output& out, const Group& group) {
    const int n = group.endFrame - group.startFrame + 1;
    std::vector<int16_t> buffer(size_t(n) * kSoundtrackFrameSamples, 0);
    std::vector<std::vector<int16_t>> tails(group.members.size());
    // Adds up to count samples to the buffer; what is left of the clip goes to the tail, and
    // whatever exceeds that is dropped. Clicks and keystrokes pass no tail, so they are cut at the
    // end of the group.
    auto addAt = [&](const std::vector<int16_t>& samples, size_t from, size_t count,
                     std::vector<int16_t>* tail) {
        size_t i = 0;
        for (; i < samples.size() && i < count && from + i < buffer.size(); ++i)
            buffer[from + i] = clipSample(buffer[from + i] + samples[i]);
        if (!tail)
            return;
        for (size_t t = 0; i < samples.size() && t < tail->size(); ++i, ++t)
            (*tail)[t] = samples[i];
    };
    for (size_t m = 0; m < group.members.size(); ++m) {
        const TKAudioRecordEx& r = group.members[m];
        const size_t from =
            size_t(std::max(0, r.startFrame - group.startFrame)) * kSoundtrackFrameSamples;
        if (r.name == kClickSoundName) {
            addAt(m_click, from, m_click.size(), nullptr);
        } else if (r.name == kKeystrokeSoundName) {
            addAt(m_keystroke, from, m_keystroke.size(), nullptr);
        } else {
            // The tail has its full length even if the clip is too short to fill it, since the
            // video holds its picture for that many frames; the rest stays silent.
            tails[m].assign(size_t(std::max(0, r.pauseExtension)) * kSoundtrackFrameSamples, 0);
            const std::vector<int16_t> samples = decodeSoundtrackClip(m_base / r.name, true);
            if (m_progress)
                m_progress->processMessages();
            const size_t count =
                size_t(std::max(0, r.endFrame - r.startFrame + 1)) * kSoundtrackFrameSamples;
            addAt(samples, from, count, &tails[m]);
        }
    }
    const int lowered = m_backgroundPercent;
    int w = 0;
    for (size_t m = 0; m < group.members.size(); ++m) {
        if (tails[m].empty())
            continue;
        const int last = std::min(n - 1, group.members[m].endFrame - group.startFrame);
        // In a group of 1-20 with a member ending at 12 and a tail of 3, frames 1-12 are written,
        // then the tail, then 13-20: 23 frames in all. When two members end together, nothing lies
        // between them and their tails follow one another.
        if (last >= w) {
            writeFrames(out, buffer.data() + size_t(w) * kSoundtrackFrameSamples, last - w + 1,
                        lowered);
            w = last + 1;
        }
        writeFrames(out, tails[m].data(), int(tails[m].size() / kSoundtrackFrameSamples), lowered);
    }
    // In a group of four frames or fewer the background does not dip for this last piece.
    if (w < n)
        writeFrames(out, buffer.data() + size_t(w) * kSoundtrackFrameSamples, n - w,
                    n > 4 ? lowered : 100);
}

Status TKSoundtrack::write(const TKAudioExporter& sounds, TKProgressSink* progress) {
    m_progress = progress;
    // Rewinds the background, so that a second call starts it from the beginning again.
    m_backgroundPos = 0;
    const fs::path file = m_base / kSoundtrackFileName;
    Output out(file);
    if (!out.good())
        return {ErrorKind::Io, "Cannot create " + file.string()};
    int32_t last = 0;
    for (const Group& g : groupSounds(sounds.sounds())) {
        // Frames count from 1 and end frames are inclusive: after a group ending at 10, one
        // starting at 15 leaves 4 frames of gap. Tails are extra frames that this count leaves
        // out.
        if (last < g.startFrame)
            writeSilence(out, std::max(0, g.startFrame - last - 1));
        mixGroup(out, g);
        last = g.endFrame;
    }
    if (last < sounds.totalFrames())
        writeSilence(out, sounds.totalFrames() - last);
    if (!out.close())
        return {ErrorKind::Io, "Cannot write " + file.string()};
    return {};
}

} // namespace sc
