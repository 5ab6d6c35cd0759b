// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/audio_clip.h"

#include "common/common_unit.h"
#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "common/wav_mp4_utils.h"
#include "flash/mp3_frames.h"
#include "model/audio_clip_io.h"
#include "model/audio_event.h"
#include "model/media_name.h"
#include "model/object_registry.h"
#include "model/pasting_guard.h"
#include "platform/atomic_file.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

// Holds a timeline clip whose sound is an MP3 in the working folder, saves and loads its record,
// and edits the sound. Edits read the file, build the new sound in memory and hand it to
// replaceSound, so an edit that stops before that step leaves the file alone; duration and peaks
// are refreshed afterwards. Trimming and inserting silence copy whole MPEG frames, while a volume
// change decodes and encodes again. A scene clip's file name comes from the scene number and
// m_index, so the index must be set before any file is moved, copied or written.
const std::array<uint8_t, 209> kSilentMp3Frame = [] {
    // An MPEG-2 Layer III frame at this rate takes 72 * 64000 / 22050 = 208 whole bytes, and the
    // padding byte makes it 209.
    std::array<uint8_t, 209> frame{};
    constexpr uint8_t head[15] = {0xFF, 0xF2, 0x82, 0xC0, 0x76, 0x48, 0x3D, 0x00,
                                  0x00, 0x03, 0x48, 0x00, 0x00, 0x00, 0x00};
    std::copy(std::begin(head), std::end(head), frame.begin());
    // These 194 bytes only bring the frame to its full length, as the granule holds no coded bits.
    std::fill(frame.begin() + 15, frame.end(), uint8_t(0x55));
    return frame;
}();

namespace {

// Version from which the record holds the timeline row and the lock.
constexpr int kVersionRowAndLock = 60;

// An empty path, a folder and a path that cannot be examined all count as no file; the error code
// overload keeps the check from throwing.
bool fileExists(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// The file a name stored in a snapshot record stands for: its last part, as
// a plain name inside the working folder, so it never reaches outside it.
std::optional<fs::path> snapshotFile(const fs::path& folder, const std::string& stored) {
    // saveRecord stores the whole path, so "/work/u7.sc" is cut to "u7.sc" and looked up in the
    // folder of today. Either kind of slash ends the folder part.
    const size_t cut = stored.find_last_of("/\\");
    const std::string leaf = cut == std::string::npos ? stored : stored.substr(cut + 1);
    // A stored name that is empty or ends in a slash has no last part.
    if (folder.empty() || leaf.empty())
        return std::nullopt;
    return resolveMediaName(folder, leaf);
}

Status cancelledEdit() {
    return {ErrorKind::Cancelled, "The edit was cancelled."};
}

// Ends the wait window however the edit ends.
struct WaitScope {
    explicit WaitScope(WaitWindow* w) : wait(w) {
        if (wait)
            wait->start();
    }
    // Runs on each return path, so the edits need no finish call of their own.
    ~WaitScope() {
        if (wait)
            wait->finish();
    }
    void set(int from, int to, int percent) const {
        if (wait)
            wait->setProgress(from, to, std::clamp(percent, 0, 100));
    }
    WaitWindow* wait;
};

// An empty std::function would throw when called, so an edit without a poll counts as not
// cancelled.
bool isCancelled(const TKAudioEditProgress& progress) {
    return progress.cancelled && progress.cancelled();
}

} // namespace

// ---- Shared helpers ------------------------------------------------------------------

namespace audio_clip_detail {

// Counts up from 2 until a name is free, starting again from the bare name. With "Intro" and
// "INTRO (2)" taken, " intro" becomes "Intro (3)".
std::string uniqueName(const std::string& name, const std::vector<std::string>& taken) {
    // Taken as unsigned, so that bytes of UTF-8 letters above 127 are not negative and trimmed as
    // blanks. Control characters do count as blank.
    auto isBlank = [](unsigned char c) { return c <= ' '; };
    size_t first = 0;
    size_t last = name.size();
    while (first < last && isBlank(name[first]))
        ++first;
    while (last > first && isBlank(name[last - 1]))
        --last;
    std::string base = name.substr(first, last - first);
    // Only a plain ASCII letter is raised. A name of blanks alone is empty by now and has no first
    // letter.
    if (!base.empty() && base[0] >= 'a' && base[0] <= 'z')
        base[0] = char(base[0] - 'a' + 'A');
    auto isTaken = [&](const std::string& candidate) {
        const std::string wanted = lowerAscii(candidate);
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& t) { return lowerAscii(t) == wanted; });
    };
    std::string result = base;
    for (int n = 2; isTaken(result); ++n)
        result = base + " (" + std::to_string(n) + ")";
    return result;
}

// Decides whether takeOverOldSound may move a file as it is. It stops at the first frame that
// differs in version, layer, rate, bitrate or channels.
bool isClipFormat(const fs::path& file) {
    auto walker = Mp3FrameWalker::open(file);
    if (!walker)
        return false;
    int64_t frames = 0;
    while (auto frame = walker->next()) {
        const Mp3FrameHeader& h = frame->header;
        if (h.version != MpegVersion::Mpeg2 || h.layer != 3 || h.sampleRate != kClipSampleRate ||
            h.bitrate != kClipBitrate || h.stereo())
            return false;
        ++frames;
    }
    // A file without frames fails too, as does one where the walker had to skip bytes.
    return frames > 0 && walker->skippedBytes() == 0;
}

} // namespace audio_clip_detail

// ---- TKAudioClip ---------------------------------------------------------------------

TKAudioClip::TKAudioClip() = default;
TKAudioClip::~TKAudioClip() = default;

int32_t TKAudioClip::frameRate() {
    return kTimelineFrameRate;
}

// The end frame is the last one the clip covers, so a clip of one frame has start equal to end.
void TKAudioClip::setFrames(int32_t start, int32_t end) {
    m_startFrame = start;
    m_endFrame = end;
}

// An empty path is returned unchanged, because replace_extension would turn it into a file called
// ".mp3-spectrum". "3s2.mp3" gives "3s2.mp3-spectrum".
fs::path TKAudioClip::getSpectrumFileName() const {
    const fs::path file = getFileName();
    return file.empty() ? file : fs::path(file).replace_extension(".mp3-spectrum");
}

Status TKAudioClip::updateDuration() {
    const fs::path file = getFileName();
    if (file.empty())
        return {ErrorKind::Missing, "The clip has no sound file."};
    const Result<int64_t> ms = getMP3Duration(file);
    if (!ms)
        return ms.status();
    // Clamped before the cast, so a length beyond 32 bits stays at the maximum instead of wrapping
    // to a short one.
    m_duration = uint32_t(std::clamp<int64_t>(*ms, 0, UINT32_MAX));
    return {};
}

// 65,250 ms gives "01:05:250". Minutes are not carried into hours, so one hour reads "60:00:000".
std::string TKAudioClip::getDurationText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.2u:%.2u:%.3u", unsigned(m_duration / 60000),
                  unsigned(m_duration / 1000 % 60), unsigned(m_duration % 1000));
    return text;
}

namespace {

// Frames the clip's sound covers on the timeline, as every end frame counts
// them: trunc(seconds x frame rate).
int32_t soundFrames(uint32_t durationMs, int32_t rate) {
    // At 30 frames per second 1,500 ms cover 45 frames, and 1,020 ms cover 30, since the begun
    // frame is dropped.
    return int32_t(std::trunc(double(durationMs) / 1000.0 * rate));
}

} // namespace

// Needs the duration to be set already. At playhead 10, 45 frames of sound run from 10 to 54,
// hence the minus 1.
void TKAudioClip::placeAtPlayhead() {
    const int32_t start = playheadFrame();
    setFrames(start, start + soundFrames(m_duration, frameRate()) - 1);
}

void TKAudioClip::updateEndFrame() {
    if (inList())
        setFrames(m_startFrame, m_startFrame + soundFrames(m_duration, frameRate()) - 1);
}

// Gaps are not filled: indexes 1, 2 and 5 give 6.
void TKAudioClip::assignNextIndex() {
    m_index = audio_clip_detail::nextIndex(listEntries(),
                                           [](const TKClipListEntry& e) { return e.index; });
}

std::string TKAudioClip::setUniqueName(std::string name) {
    std::vector<std::string> taken;
    for (const TKClipListEntry& e : listEntries())
        if (!e.self)
            taken.push_back(e.name);
    m_name = audio_clip_detail::uniqueName(name, taken);
    return m_name;
}

bool TKAudioClip::inList() const {
    const auto entries = listEntries();
    return std::any_of(entries.begin(), entries.end(),
                       [](const TKClipListEntry& e) { return e.self; });
}

// The peaks name is asked for only after setFileName has pointed the peaks at this sound. An
// existing peaks file is taken as it is, without comparing it to the sound, which is why edits
// rebuild the peaks themselves.
void TKAudioClip::loadSpectrum() {
    m_spectrum.setFileName(getFileName());
    if (!fileExists(m_spectrum.peaksFileName()))
        m_spectrum.build();
}

void TKAudioClip::loadSpectrumWithProgress(WaitWindow& wait) {
    m_spectrum.setFileName(getFileName());
    if (!fileExists(m_spectrum.peaksFileName()))
        m_spectrum.buildWithProgress(wait);
}

// ---- Record ------------------------------------------------------------------------

bool TKAudioClip::saveRecord(TKStream& s, bool snapshot) {
    // loadRecord reads the fields in this same order, so a change here needs the matching change
    // there.
    s.writeString(m_name);
    s.writeWord(m_index);
    // The record keeps only the low 16 bits; the sound file has the rest.
    s.writeWord(uint16_t(m_duration & 0xFFFF));
    if (wideFrames(s.getVersion())) {
        s.writeInteger(m_startFrame);
        s.writeInteger(m_endFrame);
    } else {
        // Narrow records hold only the low 16 bits of a frame number, so frame 65,536 would come
        // back as 0.
        s.writeWord(uint16_t(m_startFrame));
        s.writeWord(uint16_t(m_endFrame));
    }
    s.writeInteger(m_timelineRow);
    s.writeBoolean(m_locked != 0);
    if (!snapshot)
        return true;

    // The sound and its peaks move to snapshot names, so the record is all
    // the undo list needs to bring the clip back.
    const fs::path folder = workingFolder();
    // Without a folder nothing can be moved. Two empty names are still written, so the record
    // keeps its shape, and the result is false.
    bool ok = !folder.empty();
    for (const fs::path& file : {getFileName(), getSpectrumFileName()}) {
        std::string name;
        if (!folder.empty()) {
            // Sound and peaks take a number each, even when the file is missing.
            const fs::path parked = folder / ("u" + std::to_string(nextSnapshotNumber()) + ".sc");
            // A missing file is no failure. The move stands before "&& ok", so the peaks are still
            // moved after the sound's move failed.
            if (fileExists(file))
                ok = moveFile(file, parked).ok() && ok;
            name = parked.string();
        }
        s.writeString(name);
    }
    return ok;
}

// Reads everything into locals first and changes the clip only when the whole record was there.
// The snapshot flag must be the one used for saving, as it decides whether two file names follow.
Status TKAudioClip::loadRecord(TKStream& s, bool snapshot) {
    const int v = s.getVersion();
    std::string name = s.readString();
    const uint16_t index = s.readWord();
    const uint16_t duration = s.readWord();
    int32_t start = 0;
    int32_t end = 0;
    if (wideFrames(v)) {
        start = s.readInteger();
        end = s.readInteger();
    } else {
        start = s.readWord();
        end = s.readWord();
    }
    // Records older than the row and the lock leave both as the clip has them.
    int32_t row = m_timelineRow;
    uint8_t locked = m_locked;
    if (v >= kVersionRowAndLock) {
        row = s.readInteger();
        locked = s.readBoolean() ? 1 : 0;
    }
    std::string soundName;
    std::string peaksName;
    if (snapshot) {
        soundName = s.readString();
        peaksName = s.readString();
    }
    // One check is enough for all the reads above, because none of their values has reached the
    // clip yet.
    if (s.failed())
        return {ErrorKind::Truncated, "the record ends early"};
    m_name = std::move(name);
    m_index = index;
    // Only the low 16 bits are here: a clip of 70,000 ms comes back as 4,464 until the duration is
    // read from its sound file.
    m_duration = duration;
    setFrames(start, end);
    m_timelineRow = row;
    m_locked = locked;
    if (snapshot) {
        // Comes after m_index is set, since a scene clip's target names are made from it. A parked
        // file that is gone, or a move that fails, does not fail the load.
        const fs::path folder = workingFolder();
        if (auto from = snapshotFile(folder, soundName); from && fileExists(*from))
            (void)moveFile(*from, getFileName());
        m_spectrum.setFileName(getFileName());
        if (auto from = snapshotFile(folder, peaksName); from && fileExists(*from))
            (void)moveFile(*from, getSpectrumFileName());
    }
    return {};
}

// The index is not copied and must be set before the call, because it names the target files. The
// fields are taken over before the files, so after a failure this clip holds the new fields
// without a complete copy.
Status TKAudioClip::copyFrom(const TKAudioClip& source, bool overwriteSound) {
    m_name = source.m_name;
    m_duration = source.m_duration;
    setFrames(source.m_startFrame, source.m_endFrame);
    m_timelineRow = source.m_timelineRow;
    m_locked = source.m_locked;

    const fs::path from = source.getFileName();
    const fs::path to = getFileName();
    if (from.empty() || to.empty())
        return {ErrorKind::Missing, "The clip has no sound file."};
    std::error_code ec;
    // Compares the files themselves, so two spellings of one path are caught as well.
    if (fs::equivalent(from, to, ec))
        return {ErrorKind::Failed,
                "The copy of a clip cannot share its sound file " + to.string() + "."};
    // A target that does not exist yet can leave an error here, and that is the normal case for a
    // new copy.
    ec.clear();
    // Without overwrite_existing an existing target is reported as an error, not replaced.
    fs::copy_file(from, to,
                  overwriteSound ? fs::copy_options::overwrite_existing : fs::copy_options::none,
                  ec);
    if (ec)
        return {ErrorKind::Io,
                "Cannot copy " + from.string() + " to " + to.string() + ": " + ec.message()};
    // Peaks are rebuilt when missing, so a clip without them copies none, and
    // peaks already at the target stay.
    const fs::path peaksFrom = source.getSpectrumFileName();
    if (fileExists(peaksFrom)) {
        fs::copy_file(peaksFrom, getSpectrumFileName(), fs::copy_options::skip_existing, ec);
        if (ec) {
            std::error_code ignored;
            // Takes the copied sound away again, so no sound is left without the peaks that belong
            // to it. The separate error code keeps the message of the failed copy.
            fs::remove(to, ignored);
            return {ErrorKind::Io, "Cannot copy " + peaksFrom.string() + ": " + ec.message()};
        }
    }
    m_spectrum.setFileName(to);
    return {};
}

// ---- Edits -------------------------------------------------------------------------

Status TKAudioClip::replaceSound(const std::vector<uint8_t>& bytes) {
    // A trim that removes everything ends here, with the old file still in place.
    if (bytes.empty())
        return {ErrorKind::Failed, "Nothing would be left of the sound."};
    const fs::path file = getFileName();
    if (file.empty() || !writeFileAtomically(file, bytes))
        return {ErrorKind::Io, "Cannot write " + file.string() + "."};
    return {};
}

// The order matters: the end frame is computed from the new duration, and the peaks are built from
// the file set just before. They are rebuilt although a peaks file may exist, because that one
// describes the old sound.
void TKAudioClip::soundReplaced(const TKAudioSpectrum::Progress& peaksProgress) {
    (void)updateDuration();
    setFrames(m_startFrame, soundFrames(m_duration, frameRate()) + m_startFrame - 1);
    m_spectrum.setFileName(getFileName());
    m_spectrum.build(0, 100, peaksProgress);
}

Status TKAudioClip::insertSilence(int32_t at, int32_t count, const TKAudioEditProgress& progress) {
    const WaitScope wait(progress.wait);
    // A clip frame is 22050 / 30 = 735 samples while the timeline runs at 30 frames per second; an
    // MPEG frame is 576. Cuts can fall only between MPEG frames, so positions are rounded to them.
    constexpr int kSamplesPerMp3Frame = 576;
    constexpr int64_t kSamplesPerVideoFrame = 735;
    Mp3FrameCopier source;
    if (Status opened = source.open(getFileName()); !opened)
        return opened;
    std::vector<uint8_t> out;
    // For at = 10 the budget is 7,350 samples, which takes 13 MPEG frames, the last one being only
    // partly needed.
    source.take(kSamplesPerVideoFrame * at, false, kSamplesPerMp3Frame, out);
    // Rounded to the nearest whole MPEG frame: 30 clip frames are 22,050 samples, or 38.28 MPEG
    // frames, so 38 are written.
    const int64_t silent =
        int64_t(std::nearbyint(double(kSamplesPerVideoFrame) * count / kSamplesPerMp3Frame));
    for (int64_t i = 0; i < silent; ++i)
        out.insert(out.end(), kSilentMp3Frame.begin(), kSilentMp3Frame.end());
    // The copier goes on where the first take stopped. The plus 1 counts the end frame: a clip
    // from 0 to 99 cut at 10 has 90 frames left.
    source.take(kSamplesPerVideoFrame * (int64_t(m_endFrame) - m_startFrame - at + 1), false,
                kSamplesPerMp3Frame, out);
    // Polled once, before the file is touched; after the replacement the edit can no longer be
    // cancelled.
    if (isCancelled(progress))
        return cancelledEdit();
    if (Status replaced = replaceSound(out); !replaced)
        return replaced;
    soundReplaced([&](int, int, int percent) { wait.set(0, 100, percent); });
    return {};
}

// Decodes the sound twice, since the factor depends on the loudest sample and that is known only
// after a full pass. The window shows 0 to 30 for the search, 30 to 70 for encoding and 70 to 100
// for the peaks.
Status TKAudioClip::adjustVolume(int percent, const TKAudioEditProgress& progress) {
    const WaitScope wait(progress.wait);
    const fs::path file = getFileName();

    // First pass: the loudest sample.
    int peak = 0;
    {
        ClipSampleReader reader;
        if (Status opened = reader.open(file); !opened)
            return opened;
        std::vector<int16_t> block;
        int decoded = 0;
        while (reader.next(block, decoded)) {
            // Widened to int first, because the magnitude of -32,768 does not fit in 16 bits.
            for (int16_t v : block)
                peak = std::max(peak, std::abs(int(v)));
            wait.set(0, 30, reader.percent());
            if (isCancelled(progress))
                return cancelledEdit();
        }
        // The loop ends alike at the end of the sound and on an error, so the two are told apart
        // here.
        if (reader.failed())
            return {ErrorKind::Io,
                    "Cannot read " + file.string() + ": " + reader.status().message()};
    }
    double factor = percent / 100.0;
    // A peak of 20,000 at 200 percent would reach 40,000, so the factor becomes 1.635 instead of
    // 2. Silence has peak 0 and never gets to the division.
    if (int64_t(peak) * percent / 100 > 32700)
        factor = 32700.0 / peak;

    // Second pass: the scaled samples into a new sound.
    ClipSampleReader reader;
    if (Status opened = reader.open(file); !opened)
        return opened;
    ClipEncoder encoder;
    if (Status started = encoder.start(); !started)
        return started;
    std::vector<int16_t> block;
    int decoded = 0;
    while (reader.next(block, decoded)) {
        // A decoded block of exactly 47 samples is left out: clips have
        // always been normalised that way, and doing it again gives the
        // same sound.
        if (decoded <= 0 || decoded == 47)
            continue;
        // Fractions are cut towards zero. The clamp comes before the cast, as converting a double
        // outside the 16-bit range is undefined.
        for (int16_t& v : block)
            v = int16_t(std::clamp(std::trunc(v * factor), -32768.0, 32767.0));
        encoder.add(block.data(), block.size());
        wait.set(30, 70, reader.percent());
        if (isCancelled(progress))
            return cancelledEdit();
    }
    if (reader.failed())
        return {ErrorKind::Io, "Cannot read " + file.string() + ": " + reader.status().message()};
    // Lets go of the file before it is replaced, since some platforms refuse to replace an open
    // file.
    reader.close();
    const Result<std::vector<uint8_t>> out = encoder.finish();
    if (!out)
        return out.status();
    if (Status replaced = replaceSound(*out); !replaced)
        return replaced;
    (void)updateDuration();
    // Start and end frame stay as they are here, unlike after the edits that change the length.
    m_spectrum.setFileName(file);
    m_spectrum.build(70, 100, [&](int from, int to, int p) { wait.set(from, to, p); });
    return {};
}

// ---- TKAudio -------------------------------------------------------------------------

TKAudio::TKAudio(TKSlide& slide) : m_slide(slide) {}

// Scene 3 and index 2 give "3s2.mp3". The name is made anew at each call, so changing the index
// points the clip at another file without moving the old one.
fs::path TKAudio::getFileName() const {
    const fs::path folder = m_slide.workingFolder();
    if (folder.empty())
        return {};
    return folder / (std::to_string(m_slide.number()) + "s" + std::to_string(m_index) + ".mp3");
}

std::vector<TKAudioClip::TKClipListEntry> TKAudio::listEntries() const {
    std::vector<TKClipListEntry> entries;
    // The list knows its clips by this base. TKAudio has two bases with different addresses, so
    // the comparison must use the same one.
    const TKSceneClip* self = this;
    for (const auto& clip : m_slide.audioItems())
        entries.push_back({clip->index(), clip->name(), clip.get() == self});
    return entries;
}

int32_t TKAudio::playheadFrame() const {
    return m_slide.currentFrame();
}

bool TKAudio::wideFrames(int version) const {
    return version >= 80;
}

bool TKAudio::saveToStream(TKStream& stream, bool snapshot) {
    return saveRecord(stream, snapshot);
}

// The sound must be back under its own name before the duration and peaks are read, so the record
// comes first. A missing sound file does not fail the load; the duration then stays as recorded.
Status TKAudio::loadFromStream(TKStream& stream, bool snapshot) {
    if (Status read = loadRecord(stream, snapshot); !read)
        return read;
    // The record keeps the duration's low 16 bits only.
    (void)updateDuration();
    loadSpectrum();
    return {};
}

Status TKAudio::takeOverOldSound(const fs::path& source) {
    const fs::path target = getFileName();
    if (target.empty())
        return {ErrorKind::Missing, "The scene has no working folder."};
    if (audio_clip_detail::isClipFormat(source)) {
        // Moving keeps the sound bit for bit, where another encoding would lose quality.
        if (Status moved = moveFile(source, target); !moved)
            return moved;
    } else {
        const int result = reencodeMp3(source, target, kClipBitrate, true, kClipSampleRate);
        if (result != kConvertOk)
            return {ErrorKind::Failed, "Cannot convert " + source.string() + " (error " +
                                           std::to_string(result) + ")."};
        std::error_code ec;
        // The source goes only after the conversion succeeded, and failing to remove it is not an
        // error.
        fs::remove(source, ec);
    }
    m_spectrum.setFileName(target);
    return {};
}

Result<std::unique_ptr<TKAudio>> TKAudio::clone(TKSlide& slide) const {
    auto copy = std::make_unique<TKAudio>(slide);
    // Whole scenes keep their clip indexes, as the other scene number already makes the file names
    // differ. Otherwise the copy takes the next index of the target scene. Either way this
    // precedes copyFrom, which needs the name.
    if (pastingWholeScenes(slide.context()))
        copy->m_index = m_index;
    else
        copy->assignNextIndex();
    if (Status copied = copy->copyFrom(*this, false); !copied)
        return copied.error();
    return copy;
}

// Copies the kept MPEG frames and passes over the others with one copier, so the takes must follow
// the order of the sound.
Status TKAudio::trimFrames(int32_t a, int32_t b, bool cutMiddle, bool cutHead) {
    Mp3FrameCopier source;
    if (Status opened = source.open(getFileName()); !opened)
        return opened;
    const int m = source.samplesPerFrame();
    const int64_t v = kClipSampleRate / frameRate();
    // One less than the number of frames, because the end frame belongs to the clip.
    const int64_t length = int64_t(m_endFrame) - m_startFrame;
    std::vector<uint8_t> out;
    if (cutMiddle) {
        // With a = 0 the budget is -1 and nothing is taken.
        source.take(v * a - 1, false, m, out);
        source.take(v * (int64_t(b) - a), true, m, out);
        // Asks for one frame more than is left, so rounding does not lose the tail; the copier
        // stops at the end of the audio. For a clip from 0 to 99 and b = 20 that is 81 frames
        // where 80 remain.
        source.take(v * (length - b + 2), false, m, out);
    } else if (cutHead) {
        source.take(v * (int64_t(a) - 1), true, m, out);
        source.take(v * (length - a + 2), false, m, out);
    } else {
        // The frames from a on are dropped simply by not being copied.
        source.take(v * a, false, m, out);
    }
    if (Status replaced = replaceSound(out); !replaced)
        return replaced;
    // Moves the start before soundReplaced, which computes the end frame from it.
    if (cutHead)
        setFrames(m_startFrame + a, m_endFrame);
    soundReplaced();
    return {};
}

// ---- Registration ----------------------------------------------------------------------

void registerAudioClipKinds(TKObjectRegistry& registry) {
    // The scene factory is set for the whole program; only the event factory belongs to the given
    // registry.
    setSceneClipFactory([](TKSlide& slide) { return std::make_unique<TKAudio>(slide); });
    registry.setEventClipFactory([](TKBase& owner, int event) -> std::unique_ptr<TKEventClip> {
        return std::make_unique<TKAudioEvent>(owner, event);
    });
}

void registerAudioClipKinds() {
    registerAudioClipKinds(defaultObjectRegistry());
}

} // namespace sc
