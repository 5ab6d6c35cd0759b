// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/audio_event.h"

#include "common/common_unit.h"
#include "model/audio_clip_io.h"
#include "model/object_base.h"
#include "model/pasting_guard.h"
#include "model/slide.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Longest event timeline an edit decodes (two hours at 30 frames per second).
constexpr int64_t kMaxTrimSamples = int64_t(2) * 60 * 60 * kClipSampleRate;

// Maps the owner's kind to the letter used in the file name. The 0 for another kind is no letter:
// getFileName tests for it and gives an empty path.
char ownerLetter(uint8_t kind) {
    switch (kind) {
    case kKindClickZone:
        return 'c';
    case kKindButton:
        return 'b';
    case kKindEdit:
        return 'e';
    default:
        return 0;
    }
}

// Any event number other than success and failure gets 'h', so the number is not checked here.
char eventLetter(int event) {
    return event == kEventSuccess ? 's' : event == kEventFailure ? 'e' : 'h';
}

} // namespace

TKAudioEvent::TKAudioEvent(TKBase& owner, int event) : m_owner(owner), m_event(event) {}

// Each bound is clamped on its own and the two are not put in order. trimFrames moves the start
// through this override too, so a start pushed past the range stops at 65535.
void TKAudioEvent::setFrames(int32_t start, int32_t end) {
    TKAudioClip::setFrames(std::clamp<int32_t>(start, 0, UINT16_MAX),
                           std::clamp<int32_t>(end, 0, UINT16_MAX));
}

// The name is built anew on each call from the slide number, the owner and the index, so a change
// to one of them points the clip at another file. Button 2 on slide 3, success event, index 1
// gives "3b2s1.mp3".
fs::path TKAudioEvent::getFileName() const {
    const auto* slide = dynamic_cast<const TKSlide*>(&m_owner.scene());
    const char letter = ownerLetter(m_owner.kind());
    const fs::path folder = m_owner.scene().workingFolder();
    // An empty path means that the clip can have no file; deleteFile depends on this to leave the
    // disk alone.
    if (!slide || letter == 0 || folder.empty())
        return {};
    return folder / (std::to_string(slide->number()) + letter + std::to_string(m_owner.number()) +
                     eventLetter(m_event) + std::to_string(m_index) + ".mp3");
}

// The event number is checked before it is used to pick the owner's event. Clips of another class
// in the same list are passed over, and the last field marks the entry that is this clip.
std::vector<TKAudioClip::TKClipListEntry> TKAudioEvent::listEntries() const {
    std::vector<TKClipListEntry> entries;
    if (m_event < 1 || m_event > kEventCount)
        return entries;
    for (const auto& clip : m_owner.event(m_event).audioClips)
        if (const auto* audio = dynamic_cast<const TKAudioEvent*>(clip.get()))
            entries.push_back({audio->m_index, audio->m_name, audio == this});
    return entries;
}

// The event the scene is showing goes before the clip's own. When neither number is in range,
// frame 1 is the answer.
int32_t TKAudioEvent::playheadFrame() const {
    const int shown = m_owner.scene().eventKind();
    const int e = shown >= 1 && shown <= kEventCount ? shown : m_event;
    return e >= 1 && e <= kEventCount ? m_owner.event(e).playhead : 1;
}

fs::path TKAudioEvent::workingFolder() const {
    return m_owner.scene().workingFolder();
}

int TKAudioEvent::nextSnapshotNumber() {
    return m_owner.scene().nextSnapshotNumber();
}

bool TKAudioEvent::wideFrames(int) const {
    return false;
}

bool TKAudioEvent::saveToStream(TKStream& stream, bool snapshot) {
    return saveRecord(stream, snapshot);
}

Status TKAudioEvent::loadFromStream(TKStream& stream, bool snapshot) {
    // Only a bad record fails the load. The result of updateDuration is dropped, so a sound file
    // it cannot use does not stop the clip from loading.
    if (Status read = loadRecord(stream, snapshot); !read)
        return read;
    // The record keeps the duration's low 16 bits only; the sound file
    // knows the whole length.
    (void)updateDuration();
    loadSpectrum();
    return {};
}

std::unique_ptr<TKEventClip> TKAudioEvent::clone(TKBase& owner, int event) const {
    auto copy = std::make_unique<TKAudioEvent>(owner, event);
    // The index is part of the file name, so it has to be settled before copyFrom writes the
    // copy's sound. A paste of whole scenes keeps the numbering; otherwise the copy takes the next
    // index.
    if (pastingWholeScenes(owner.scene().context()))
        copy->m_index = m_index;
    else
        copy->assignNextIndex();
    if (!copy->copyFrom(*this, true))
        return nullptr;
    return copy;
}

void TKAudioEvent::deleteFile() {
    std::error_code ec;
    const fs::path file = getFileName();
    if (file.empty())
        return;
    // Errors go into ec and are ignored, so a file that is already gone is no problem.
    fs::remove(file, ec);
    fs::remove(getSpectrumFileName(), ec);
}

// Both a and b count from the clip's start, not from the timeline's. At 30 frames per second a
// frame is 735 samples, so a 30-frame clip has 22,050; a middle cut with a = 10 and b = 20 keeps
// samples 0 to 7,350 and 14,700 to 22,050. The frames change only after the new sound is in place,
// so an earlier error leaves them as they were.
Status TKAudioEvent::trimFrames(int32_t a, int32_t b, bool cutMiddle, bool cutHead) {
    const double samplesPerFrame = double(kClipSampleRate) / frameRate();
    // The end frame belongs to the clip, hence the + 1; frames 10 to 39 are 30 frames.
    const int64_t n =
        int64_t(std::nearbyint((int64_t(m_endFrame) - m_startFrame + 1) * samplesPerFrame));
    if (n <= 0 || n > kMaxTrimSamples)
        return {ErrorKind::TooLarge, "The clip's frames " + std::to_string(m_startFrame) + " to " +
                                         std::to_string(m_endFrame) + " cannot be cut."};
    // A cut point outside the clip lands on its nearest end, so the ranges built from it stay
    // inside `samples`.
    auto at = [&](int32_t frame) {
        return std::clamp<int64_t>(int64_t(std::nearbyint(frame * samplesPerFrame)), 0, n);
    };

    // The clip's sound from its start, as many samples as its frames hold.
    ClipSampleReader reader;
    if (Status opened = reader.open(getFileName()); !opened)
        return opened;
    std::vector<int16_t> samples;
    std::vector<int16_t> block;
    int decoded = 0;
    // The last block is shortened to what is still missing, so `samples` never grows past n.
    while (int64_t(samples.size()) < n && reader.next(block, decoded))
        samples.insert(samples.end(), block.begin(),
                       block.begin() + std::ptrdiff_t(std::min<int64_t>(
                                           int64_t(block.size()), n - int64_t(samples.size()))));
    // next() gives false for a read error as well as for the end, so the two are told apart here;
    // otherwise a half-read sound would be saved as if complete.
    if (reader.failed())
        return {ErrorKind::Io,
                "Cannot read " + getFileName().string() + ": " + reader.status().message()};
    reader.close();
    // A sound shorter than its frames is filled up with silence, which keeps every position up to
    // n valid for the encoder.
    samples.resize(size_t(n), 0);

    ClipEncoder encoder;
    if (Status started = encoder.start(); !started)
        return started;
    auto encode = [&](int64_t from, int64_t to) {
        if (to > from)
            encoder.add(samples.data() + from, size_t(to - from));
    };
    if (cutMiddle) {
        // Here a must not be above b, or the two ranges would overlap and repeat sound.
        encode(0, at(a));
        encode(at(b), n);
    } else if (cutHead) {
        encode(at(a), n);
    } else {
        encode(0, at(a));
    }
    const Result<std::vector<uint8_t>> out = encoder.finish();
    if (!out)
        return out.status();
    if (Status replaced = replaceSound(*out); !replaced)
        return replaced;
    // The start moves right by the removed frames, so the remaining sound keeps its place on the
    // timeline.
    if (cutHead)
        setFrames(m_startFrame + a, m_endFrame);
    soundReplaced();
    return {};
}

} // namespace sc
