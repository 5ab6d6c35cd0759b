// SPDX-License-Identifier: GPL-3.0-or-later
// The scene record: writing, reading with the conversions of older versions,
// the snapshot form used by undo, and the scene file.
#include "model/slide.h"

#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "model/key_strokes_collection.h"
#include "model/media_name.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "model/object_undo_list.h"
#include "model/timeline_marks.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Version gates of the record.
constexpr int kVersionNote = 40;       // note, clip list
constexpr int kVersionEndAction = 51;  // end action
constexpr int kVersionFrameStore = 60; // frame index, cursor, marks, playhead
constexpr int kVersionKeyPoints = 65;  // transformation points
constexpr int kVersionBaseView = 80;   // base view, border, effects, key strokes
// This has the same value as kVersionNote but is tested with <=, so a version 40 record both
// carries a note and has its event children converted.
constexpr int kVersionOldEvents = 40;  // event children still converted

// Marker bytes that announce a pair of file names in a snapshot; 0 stands for no file. The reader
// accepts just 0 or the one value due at each place, so a shifted stream is noticed there.
constexpr uint8_t kSnapshotFrameData = 1;
constexpr uint8_t kSnapshotCharacter = 255;

// The file a path stored in a snapshot stands for: its last part, as a
// plain name inside the working folder, so a stored path never reaches
// outside it.
std::optional<fs::path> snapshotFile(const fs::path& folder, const std::string& stored) {
    // Both kinds of separator count on every platform. "/work/u7.sc" gives "u7.sc", while a path
    // that ends in a separator has no last part and gives nothing.
    const size_t cut = stored.find_last_of("/\\");
    const std::string leaf = cut == std::string::npos ? stored : stored.substr(cut + 1);
    if (leaf.empty())
        return std::nullopt;
    return resolveMediaName(folder, leaf);
}

bool fileExists(const fs::path& path) {
    // The error_code form does not throw: a path that cannot be examined counts as absent, and so
    // does a folder.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A clip kept as its stored record, until the audio code supplies clips.
class TKStoredSceneClip final : public TKSceneClip {
public:
    explicit TKStoredSceneClip(TKSlide& slide) : m_slide(slide) {}

    bool saveToStream(TKStream& s, bool snapshot) override {
        // Order and widths must match what loadFromStream reads for version 80 and later; a field
        // changed on one side shifts all that follow.
        s.writeString(m_name);
        s.writeWord(m_index);
        s.writeWord(uint16_t(m_duration & 0xFFFF));
        s.writeInteger(m_startFrame);
        s.writeInteger(m_endFrame);
        s.writeInteger(m_timelineRow);
        s.writeBoolean(m_locked);
        if (!snapshot)
            return true;
        // There is nowhere to move the files, and false makes writeRecord report the clip as not
        // written whole.
        if (m_slide.workingFolder().empty())
            return false;
        // The sound and its peaks move to snapshot names, so the record is
        // all the undo list needs to rebuild the clip.
        bool ok = true;
        const fs::path folder = m_slide.workingFolder();
        const fs::path sound = getFileName();
        const fs::path peaks = peaksFileName();
        // A name is drawn and written for both files even if they do not exist, because the reader
        // takes two strings in every case and looks for the files itself.
        const fs::path soundSnapshot =
            folder / ("u" + std::to_string(m_slide.nextSnapshotNumber()) + ".sc");
        if (fileExists(sound))
            ok = moveFile(sound, soundSnapshot).ok() && ok;
        s.writeString(soundSnapshot.string());
        const fs::path peaksSnapshot =
            folder / ("u" + std::to_string(m_slide.nextSnapshotNumber()) + ".sc");
        // The move stands to the left of "&& ok", so it runs even after the sound failed to move,
        // while one failure is enough for a false result.
        if (fileExists(peaks))
            ok = moveFile(peaks, peaksSnapshot).ok() && ok;
        s.writeString(peaksSnapshot.string());
        return ok;
    }

    Status loadFromStream(TKStream& s, bool snapshot) override {
        const int v = s.getVersion();
        m_name = s.readString();
        m_index = s.readWord();
        m_duration = s.readWord();
        if (v >= kVersionBaseView) {
            m_startFrame = s.readInteger();
            m_endFrame = s.readInteger();
        } else {
            // Before version 80 the frames are 16-bit words; reading four bytes each would shift
            // every later field.
            m_startFrame = s.readWord();
            m_endFrame = s.readWord();
        }
        // Clips older than version 60 keep the defaults, row 1 and unlocked.
        if (v >= kVersionFrameStore) {
            m_timelineRow = s.readInteger();
            m_locked = s.readBoolean();
        }
        if (snapshot) {
            const fs::path folder = m_slide.workingFolder();
            // Both names are read before the folder is looked at, so the stream stands at the next
            // record even if no file can be brought back. The targets are built from the scene
            // number and the index read above, not from a stored path.
            const std::string soundName = s.readString();
            const std::string peaksName = s.readString();
            if (!s.failed() && !folder.empty()) {
                // A sound that cannot be moved back leaves the clip without
                // its file; the record itself is whole.
                if (auto from = snapshotFile(folder, soundName); from && fileExists(*from))
                    (void)moveFile(*from, getFileName());
                if (auto from = snapshotFile(folder, peaksName); from && fileExists(*from))
                    (void)moveFile(*from, peaksFileName());
            }
        }
        if (s.failed())
            return {ErrorKind::Truncated, "the record ends early"};
        return {};
    }

    const std::string& name() const override { return m_name; }
    void setName(std::string name) override { m_name = std::move(name); }
    uint16_t index() const override { return m_index; }
    void setIndex(uint16_t index) override { m_index = index; }
    uint32_t duration() const override { return m_duration; }
    void setDuration(uint32_t ms) override { m_duration = ms; }
    int32_t startFrame() const override { return m_startFrame; }
    int32_t endFrame() const override { return m_endFrame; }
    void setFrames(int32_t start, int32_t end) override {
        m_startFrame = start;
        m_endFrame = end;
    }
    fs::path getFileName() const override {
        // Clip 2 of scene 3 has the file 3s2.mp3. Clips of one scene therefore need different
        // indexes, or they would share a file.
        return m_slide.workingFolder() /
               (std::to_string(m_slide.number()) + "s" + std::to_string(m_index) + ".mp3");
    }
    Status takeOverOldSound(const fs::path& source) override {
        // Without the audio code there is no encoder: the file is kept in the
        // form it has.
        return moveFile(source, getFileName());
    }

private:
    fs::path peaksFileName() const {
        fs::path p = getFileName();
        // The new extension replaces ".mp3" whole, so 3s2.mp3 has its peaks in 3s2.mp3-spectrum.
        p.replace_extension(".mp3-spectrum");
        return p;
    }

    // Held by reference, so the clip must not outlive its scene. The number is asked for at each
    // call, so the file names follow a renumbered scene.
    TKSlide& m_slide;
    std::string m_name = "Voice Over";
    uint16_t m_index = 0;
    uint32_t m_duration = 0;
    int32_t m_startFrame = 0;
    int32_t m_endFrame = 0;
    int32_t m_timelineRow = 1;
    bool m_locked = false;
};

TKSceneClipFactory& clipFactory() {
    // A local static is set up on first use, so a factory can be installed before the other
    // statics of the program are ready.
    static TKSceneClipFactory factory = [](TKSlide& slide) {
        return std::make_unique<TKStoredSceneClip>(slide);
    };
    return factory;
}

} // namespace

void setSceneClipFactory(TKSceneClipFactory factory) {
    // An empty function brings the stored-record clip back; keeping it would make createSceneClip
    // throw on its next call.
    if (factory)
        clipFactory() = std::move(factory);
    else
        clipFactory() = [](TKSlide& slide) { return std::make_unique<TKStoredSceneClip>(slide); };
}

std::unique_ptr<TKSceneClip> createSceneClip(TKSlide& slide) {
    return clipFactory()(slide);
}

std::filesystem::path TKSlide::sceneFilePath() const {
    return m_owner.workingFolder() / sceneFileName(m_number);
}

// Each call uses up a temporary number of the project. The result is a full path, but
// restoreSnapshotFile uses only its last part.
std::string TKSlide::takeSnapshotName() {
    return (m_owner.workingFolder() / ("u" + std::to_string(m_owner.nextTempNumber()) + ".sc"))
        .string();
}

// ---- Writing -------------------------------------------------------------------------

Status TKSlide::saveToStream(TKStream& s, bool snapshot) {
    // A snapshot moves the clip sounds, the frame data and the character file out of their places,
    // so the scene is without them until loadFromStream reads the snapshot and moves them back.
    return writeRecord(s, snapshot, true);
}

// Writes the same record but leaves the frame store uncompacted and every file where it is.
Status TKSlide::saveCopyToStream(TKStream& s) {
    return writeRecord(s, false, false);
}

// Writes the fields in the order loadFromStream reads them. A failure does not stop the writing:
// the first problem is kept and returned at the end, so a caller must check the status before
// using the stream.
Status TKSlide::writeRecord(TKStream& s, bool snapshot, bool compactFrames) {
    std::string problem;
    auto note = [&](std::string text) {
        if (problem.empty())
            problem = std::move(text);
    };

    s.writeByte(0);
    s.writeString(m_name);
    s.writeWord(m_number);
    s.writeByte(m_included);
    s.writeString(m_note);
    s.writeString(m_transition);
    s.writeByte(m_transitionOption);
    s.writeInteger(m_transitionDuration);

    // The count is a 16-bit word. Clips beyond 65535 are left out and reported, so that the count
    // always agrees with the records behind it.
    const size_t clipCount = std::min<size_t>(m_audioItems.size(), UINT16_MAX);
    if (clipCount < m_audioItems.size())
        note("it has more audio clips than a record holds");
    s.writeWord(uint16_t(clipCount));
    for (size_t i = 0; i < clipCount; ++i)
        if (!m_audioItems[i]->saveToStream(s, snapshot))
            note("the audio clip \"" + m_audioItems[i]->name() + "\" was not written whole");

    m_endAction.saveToStream(s);

    // Compaction comes before writeIndex, so the index describes the store as compaction leaves
    // it. If it fails, the index is written all the same and the problem is reported.
    if (compactFrames)
        if (Status compacted = m_frames->compact(); !compacted)
            note("its frame store cannot be compacted: " + compacted.message());
    m_frames->writeIndex(s);
    m_cursors->saveToStream(s);
    m_marks->saveToStream(s);
    s.writeInteger(m_currentFrame);
    m_transformation->saveToStream(s);

    s.writeBoolean(m_viewLocked);
    s.writeReal(m_rotationX);
    s.writeReal(m_rotationY);
    s.writeReal(m_rotationZ);
    s.writeReal(m_scale);
    // The record keeps 16 bits: an opacity of 40000 is stored as 32767, where a plain cast would
    // wrap it to -25536.
    s.writeSmallInt(int16_t(std::clamp<int32_t>(m_opacity, INT16_MIN, INT16_MAX)));
    s.writeReal(m_offsetX);
    s.writeReal(m_offsetY);
    s.writeBoolean(m_border);
    s.writeInteger(m_borderWidth);
    s.writeCardinal(m_borderColor);
    s.writeInteger(m_borderPadding);
    s.writeBoolean(m_reflection);
    s.writeBoolean(m_dropShadow);
    m_keystrokes->saveToStream(s);

    if (snapshot && m_owner.workingFolder().empty())
        note("the project has no working folder for its snapshot files");
    if (snapshot) {
        // The frame data goes aside under a snapshot name; the record says
        // where it went and where it belongs.
        const fs::path own = m_owner.workingFolder() / (std::to_string(m_number) + ".sc60");
        if (!m_owner.workingFolder().empty() && fileExists(own)) {
            const std::string aside = takeSnapshotName();
            // The store lets go of its data file before the move, since Windows does not normally
            // rename a file that is held open.
            m_frames->closeDataFile();
            if (Status moved = moveFile(own, aside)) {
                s.writeByte(kSnapshotFrameData);
                s.writeString(aside);
                s.writeString(own.string());
            } else {
                // The data stays under its own name, and the 0 tells the reader that there is
                // nothing to bring back.
                note("its frame data cannot be set aside: " + moved.message());
                s.writeByte(0);
            }
        } else {
            s.writeByte(0);
        }
    }

    // No count is written: readObjects goes on for as long as an object tag follows. The character
    // marker behind the objects must therefore never look like such a tag.
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* object = m_layers.getItem(i);
        // A snapshot holds the top-level objects; owners write their event
        // children inside their own records.
        if (snapshot && object->eventOwner())
            continue;
        if (!object->saveToStream(s, snapshot))
            note("the object \"" + object->name() + "\" was not written whole");
    }

    if (snapshot) {
        const fs::path own = m_character ? m_character->getDataFileName() : fs::path();
        if (m_character && !m_owner.workingFolder().empty() && !own.empty() && fileExists(own)) {
            // The character is prepared while its file still lies in its place; loading undoes the
            // two steps in reverse. A failure here is reported, but the file is moved aside all
            // the same.
            if (Status kept = m_character->saveForUndo(); !kept)
                note("its character cannot be kept for undo: " + kept.message());
            const std::string aside = takeSnapshotName();
            if (Status moved = moveFile(own, aside)) {
                s.writeByte(kSnapshotCharacter);
                s.writeString(aside);
                s.writeString(own.string());
            } else {
                note("its character file cannot be set aside: " + moved.message());
                s.writeByte(0);
            }
        } else {
            s.writeByte(0);
        }
    }

    if (problem.empty())
        return {};
    return {ErrorKind::Io, "The " + describe() + " was not saved whole: " + problem + "."};
}

// ---- Reading -------------------------------------------------------------------------

Status TKSlide::loadFromStream(TKStream& s, bool snapshot) {
    // Adds the full stop only where it is missing, so an inner message that already ends in one
    // does not get two.
    auto fail = [&](const std::string& what, ErrorKind kind = ErrorKind::Malformed) {
        std::string text = "The " + describe() + " cannot be read: " + what;
        if (text.back() != '.')
            text += '.';
        return Status(kind, std::move(text));
    };
    auto failInner = [&](const Status& inner) { return fail(inner.message(), inner.kind()); };


    const int v = s.getVersion();
    // Set before any key stroke is read, whether from the collection's own record or from the old
    // object records in readObjects.
    m_keystrokes->setWorkFolder(m_owner.workingFolder());

    const uint8_t tag = s.readByte();
    if (s.failed())
        return fail("the record is empty");
    if (tag != 0)
        return fail("its record tag " + std::to_string(tag) + " is unknown");

    m_name = s.readString();
    // The number is needed early: the names of the clip files, the frame store and the old sound
    // and picture files are all built from it.
    m_number = s.readWord();
    m_included = s.readByte();
    if (s.failed())
        return fail("the record ends in its name", ErrorKind::Truncated);

    uint8_t oldFitMode = 0;
    if (v >= kVersionNote)
        m_note = s.readString();
    // Versions 40 to 79 keep the mute flag here, ahead of the other settings.
    if (v >= kVersionNote && v < kVersionBaseView)
        m_keystrokes->setMute(s.readByte() != 0);
    // The values without a use are still read, to bring the stream to the transition. The fit mode
    // is kept for fitOldRecording, which can run only once the first frame is known.
    if (v < kVersionBaseView) {
        s.readInteger();
        oldFitMode = s.readByte();
        m_opacity = s.readSmallInt();
        s.readByte();
        s.readInteger();
        s.readInteger();
    }
    m_transition = lowerAscii(s.readString());
    m_transitionOption = s.readByte();
    m_transitionDuration = s.readInteger();
    if (m_transition == kTransitionNone)
        m_transitionDuration = 0;
    if (s.failed())
        return fail("the record ends in its settings", ErrorKind::Truncated);

    if (v >= kVersionNote) {
        // Smallest clip record of this version.
        const int64_t minClip = v >= kVersionBaseView     ? 2 + 2 + 2 + 4 + 4 + 4 + 1
                                : v >= kVersionFrameStore ? 2 + 2 + 2 + 2 + 2 + 4 + 1
                                                          : 2 + 2 + 2 + 2 + 2;
        const uint16_t n = s.readWord();
        // A damaged count is refused before any clip is made. From version 80 a clip takes at
        // least 19 bytes, so with 1900 bytes left a count of 101 cannot be true.
        if (s.failed() || int64_t(n) > s.remaining() / minClip)
            return fail("its audio clip count does not fit the record");
        for (uint16_t i = 0; i < n; ++i) {
            std::unique_ptr<TKSceneClip> clip = createSceneClip(*this);
            if (!clip)
                return fail("its audio clips cannot be read");
            Status read = clip->loadFromStream(s, snapshot);
            // A clip type that reports success although the stream ran out is still treated as a
            // failure.
            if (read && s.failed())
                read = Status(ErrorKind::Truncated, "the record ends early");
            if (!read)
                return fail("audio clip " + std::to_string(i + 1) +
                                " cannot be read: " + read.message(),
                            read.kind());
            m_audioItems.push_back(std::move(clip));
        }
    } else if (Status read = readOldAudio(s); !read) {
        return failInner(read);
    }

    int32_t oldLength = 0;
    if (v < kVersionFrameStore) {
        oldLength = s.readWord();
        const int32_t n = s.readInteger();
        // The division bounds the count by the bytes left, so a damaged value cannot ask for a
        // huge vector. It also means that every stop read below is present.
        if (s.failed() || n < 0 || int64_t(n) > s.remaining() / 4)
            return fail("its stop frame count does not fit the record");
        std::vector<int32_t> stops(static_cast<size_t>(n));
        for (int32_t& f : stops)
            f = s.readInteger();
        for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
            // A negative index means that no mark was made, and that stop is passed over.
            const int index = m_marks->addMark("Stop", double(*it));
            if (index >= 0)
                m_marks->getMark(index)->setAction(TKTimelineMark::kStop);
        }
    }

    if (v >= kVersionEndAction && !m_endAction.loadFromStream(s))
        return fail("the record ends in its end action");

    // The base path has no extension: scene 7 gives "7" in the working folder. The store needs it
    // before frames are converted into it or its index is read.
    const std::string base = (m_owner.workingFolder() / std::to_string(m_number)).string();
    if (v < kVersionFrameStore) {
        m_frames->setFileName(base);
        convertOldBackground(oldLength);
    } else {
        m_frames->setFileName(base);
        if (Status read = m_frames->readIndex(s); !read)
            return fail("its frame index is damaged: " + read.message(), read.kind());
        if (Status read = m_cursors->loadFromStream(s); !read)
            return failInner(read);
        if (Status read = m_marks->loadFromStream(s); !read)
            return failInner(read);
        m_currentFrame = s.readInteger();
        if (s.failed())
            return fail("the record ends after its marks", ErrorKind::Truncated);
    }
    if (v >= kVersionKeyPoints)
        if (Status read = m_transformation->loadFromStream(s); !read)
            return failInner(read);

    if (v < kVersionBaseView) {
        // This measures the first frame, so the store must have been filled by one of the branches
        // above.
        fitOldRecording(oldFitMode);
    } else {
        m_viewLocked = s.readBoolean();
        m_rotationX = s.readReal();
        m_rotationY = s.readReal();
        m_rotationZ = s.readReal();
        m_scale = s.readReal();
        m_opacity = s.readSmallInt();
        m_offsetX = s.readReal();
        m_offsetY = s.readReal();
        m_border = s.readBoolean();
        m_borderWidth = s.readInteger();
        m_borderColor = s.readCardinal();
        m_borderPadding = s.readInteger();
        m_reflection = s.readBoolean();
        m_dropShadow = s.readBoolean();
        if (s.failed())
            return fail("the record ends in its view settings", ErrorKind::Truncated);
        if (Status read = m_keystrokes->loadFromStream(s); !read)
            return failInner(read);
    }

    if (snapshot) {
        const uint8_t marker = s.readByte();
        // Any other value means that the stream is out of step, so reading stops before file names
        // are taken from it.
        if (s.failed() || (marker != 0 && marker != kSnapshotFrameData))
            return fail("its frame data marker is damaged");
        if (marker == kSnapshotFrameData) {
            const std::string aside = s.readString();
            const std::string own = s.readString();
            if (s.failed())
                return fail("the record ends in its frame data marker");
            if (Status restored = restoreSnapshotFile(aside, own); !restored)
                return failInner(restored);
        }
    }

    if (Status read = readObjects(s, snapshot); !read) {
        // The objects read before the damaged one stay, linked to their
        // owners' events.
        relinkEventChildren();
        return failInner(read);
    }

    if (snapshot) {
        const uint8_t marker = s.readByte();
        if (s.failed() || (marker != 0 && marker != kSnapshotCharacter))
            return fail("its character marker is damaged");
        if (marker == kSnapshotCharacter) {
            const std::string aside = s.readString();
            const std::string own = s.readString();
            if (s.failed())
                return fail("the record ends in its character marker");
            if (Status restored = restoreSnapshotFile(aside, own); !restored)
                return failInner(restored);
            // The character is loaded after its file is back in place, just as saveForUndo ran
            // before the file was moved away.
            if (m_character)
                if (Status restored = m_character->loadForUndo(); !restored)
                    return fail("its character cannot be restored: " + restored.message(),
                                restored.kind());
        }
    }

    // Old cursor objects arrive through readObjects, after fitOldRecording has already cleared the
    // path of a scene without a picture, so the test is made again.
    if (v < kVersionBaseView && m_cursors->groupCount() > 0) {
        int w = 0;
        int h = 0;
        m_frames->getFirstFrameSize(w, h);
        if (w == 0 && h == 0)
            m_cursors->clear();
    }
    // Links come before the conversion, which walks the children of each event.
    relinkEventChildren();
    if (v <= kVersionOldEvents)
        convertOldEventChildren();
    return {};
}

Status TKSlide::readOldAudio(TKStream& s) {
    const int32_t lengthMs = s.readInteger();
    const uint16_t start = s.readWord();
    const uint16_t end = s.readWord();
    if (s.failed())
        return {ErrorKind::Truncated, "the record ends in its old narration"};
    // A length of 0 or a span of 1..1 means that the scene had no narration; no clip is made and
    // that is not an error.
    if (lengthMs == 0 || (start == 1 && end == 1))
        return {};
    std::unique_ptr<TKSceneClip> clip = createSceneClip(*this);
    if (!clip)
        return {ErrorKind::Failed, "its audio clips cannot be read"};
    clip->setName(uniqueClipName("Voice Over"));
    // The index has to be set before takeOverOldSound, as the target name is built from it: with
    // index 1, the stored clip of scene 4 moves 4.mp3 to 4s1.mp3.
    clip->setIndex(nextClipIndex());
    const fs::path folder = m_owner.workingFolder();
    const auto source =
        folder.empty() ? std::nullopt : resolveMediaName(folder, std::to_string(m_number) + ".mp3");
    // A missing or unreadable sound leaves the clip without its file, as
    // the conversion of that part is skipped.
    if (source && fileExists(*source))
        (void)clip->takeOverOldSound(*source);
    clip->setDuration(uint32_t(lengthMs));
    clip->setFrames(start, end);
    m_audioItems.push_back(std::move(clip));
    return {};
}

void TKSlide::convertOldBackground(int32_t oldLength) {
    // The picture itself is one frame and the rest of the old length are extra frames: a length of
    // 50 gives 49. Set here already, so that it also holds when there is no working folder.
    m_frames->setExtraFrames(oldLength - 1);
    const fs::path folder = m_owner.workingFolder();
    if (folder.empty())
        return;
    const std::string n = std::to_string(m_number);
    std::error_code ec;
    const auto compressed = resolveMediaName(folder, n + ".sc51");
    if (compressed && fileExists(*compressed)) {
        // The old file is deleted only after the store has accepted its picture, so a failed
        // conversion leaves it on disk.
        if (m_frames->addFrameFromFile(*compressed, 1))
            fs::remove(*compressed, ec);
    } else {
        // The first of these files that exists decides, in this order; the loop ends there even if
        // its picture cannot be loaded.
        for (const char* ext : {".sc31", ".jpg", ".png"}) {
            const auto file = resolveMediaName(folder, n + ext);
            if (!file || !fileExists(*file))
                continue;
            QImage picture;
            const bool loaded = std::string(ext) == ".sc31"
                                    ? loadRawBitmap(picture, *file).ok()
                                    : loadBitmapFile(file->string(), picture);
            if (loaded && !picture.isNull() &&
                m_frames->addFrame(picture, m_frames->pixelFormat(), 1.0))
                fs::remove(*file, ec);
            break;
        }
    }
    // Set a second time, so that the old length holds whatever adding the picture did to the
    // count.
    m_frames->setExtraFrames(oldLength - 1);
}

void TKSlide::fitOldRecording(uint8_t oldFitMode) {
    int w = 0;
    int h = 0;
    m_frames->getFirstFrameSize(w, h);
    const int W = m_owner.movieWidth();
    const int H = m_owner.movieHeight();
    // The largest scale at which the whole recording fits the movie. For 400 x 600 in 800 x 600
    // the width alone gives 2, but the height would become 1200, so 600 / 600 = 1 is used. Mode 0
    // leaves the scale alone.
    if (oldFitMode != 0 && w != 0 && h != 0) {
        float scale = float(W) / float(w);
        if (float(h) * scale > float(H))
            scale = float(H) / float(h);
        m_scale = scale;
    }
    if (w == 0 || h == 0) {
        m_cursors->clear();
        return;
    }
    // Starting from the recording's own rectangle makes the scaling below change nothing for modes
    // that set no target.
    PixelRect target{0, 0, w, h};
    switch (oldFitMode) {
    case 0:
        // Centred at its own size: 400 x 300 in 800 x 600 gives 200, 150, 600, 450. A recording
        // wider than the movie gets a negative left edge.
        target = PixelRect{(W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H - h) / 2 + h};
        break;
    case 1: {
        // The smaller factor decides, which keeps the proportions. For 400 x 600 in 800 x 600, sx
        // = 2 and sy = 1, so the width becomes 400 and the target is 200, 0, 600, 600.
        const double sx = double(W) / w;
        const double sy = double(H) / h;
        int rw = W;
        int rh = H;
        if (sx >= sy)
            rw = int(std::nearbyint(w * sy));
        else
            rh = int(std::nearbyint(h * sx));
        const int dx = (W - rw) / 2;
        const int dy = (H - rh) / 2;
        target = PixelRect{dx, dy, dx + rw, dy + rh};
        break;
    }
    case 3:
        // Fills the movie on both axes, so the proportions may change.
        target = PixelRect{0, 0, W, H};
        break;
    default:
        // Mode 2, and modes without a rectangle of their own, keep the path.
        break;
    }
    m_cursors->scaleToRect(PixelRect{0, 0, w, h}, target);
}

Status TKSlide::readObjects(TKStream& s, bool snapshot) {
    const TKObjectRegistry& registry = objectRegistry();
    int index = 0;
    while (s.isObjectTagNext()) {
        // Counts every record from 1, those without data too, so the number in a message is the
        // position in the stream.
        ++index;
        TKObjectReadResult result = registry.readObject(s, *this, snapshot);
        switch (result.status) {
        case TKObjectReadStatus::Object:
        case TKObjectReadStatus::NoData:
            break;
        case TKObjectReadStatus::LegacyCursor:
            // Old cursor data no longer becomes an object. Its body is still in the stream and
            // must be consumed here, or the next tag would not be found.
            if (Status read = m_cursors->loadOldCursorObject(s); !read) {
                return {ErrorKind::Malformed, "object record " + std::to_string(index) +
                                                  " (old cursor data): " + read.message()};
            }
            break;
        case TKObjectReadStatus::LegacyKeyStroke:
            if (Status read = m_keystrokes->loadLegacyItem(s); !read) {
                return {ErrorKind::Malformed, "object record " + std::to_string(index) +
                                                  " (old key stroke): " + read.message()};
            }
            break;
        case TKObjectReadStatus::Failed:
            // The stream position is unknown after a damaged object: the
            // objects read before it stay, nothing after it is trusted.
            return {ErrorKind::Malformed,
                    "object record " + std::to_string(index) + ": " + result.error};
        }
    }
    return {};
}

// Runs after the object records have been read, so an owner can refer to a child that came later
// in the stream.
void TKSlide::relinkEventChildren() {
    for (int i = 0; i < m_layers.count(); ++i)
        m_layers.getItem(i)->resolveEventChildRefs();
}

void TKSlide::convertOldEventChildren() {
    // Objects may go while the loop runs: collect the owners first.
    std::vector<TKBase*> owners;
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* object = m_layers.getItem(i);
        if (object->kind() == kKindClickZone || object->kind() == kKindEdit)
            owners.push_back(object);
    }
    for (TKBase* owner : owners) {
        // Relies on the success and failure codes forming an unbroken range.
        for (int e = kEventSuccess; e <= kEventFailure; ++e) {
            // Only an event with exactly one child is converted; others stay as they were read.
            if (owner->event(e).children.size() != 1)
                continue;
            TKBase* child = owner->event(e).children.front();
            if (child->visible()) {
                // Both end frames count, so a child on 5..14 gives the event a length of 10.
                owner->setEventLength(child->endFrame() - child->startFrame() + 1, e);
                child->setTransition(kTransitionIn, "Fade In", 0, 10);
                child->setTransition(kTransitionOut, "Fade Out", 0, 10);
            } else {
                // The child leaves the event before it is deleted, so the event keeps no pointer
                // to an object that is gone.
                owner->removeEventObject(child, e);
                deleteObject(*child);
            }
        }
    }
}

Status TKSlide::restoreSnapshotFile(const std::string& snapshotName, const std::string& ownName) {
    const fs::path folder = m_owner.workingFolder();
    if (folder.empty())
        return {ErrorKind::Missing, "the project has no working folder for its snapshot files"};
    // Both names are cut to their last part and looked up in the present working folder, so the
    // folder stored in the snapshot does not matter.
    const auto from = snapshotFile(folder, snapshotName);
    const auto to = snapshotFile(folder, ownName);
    if (!from || !to)
        return {ErrorKind::Malformed, "a snapshot file name is not a plain name"};
    if (!fileExists(*from))
        return {ErrorKind::Missing, "the snapshot file " + from->string() + " is missing"};
    return moveFile(*from, *to);
}

// ---- Scene file ----------------------------------------------------------------------

Status TKSlide::saveToFile() {
    TKStream s;
    // A record that is not whole never replaces the scene file on disk.
    if (Status written = saveToStream(s, false); !written)
        return written;
    if (Status saved = s.saveToFile(sceneFilePath(), 0); !saved)
        return saved.error().prefixed("The " + describe() + " cannot be saved: ");
    // The character has a file of its own, written second; if this fails, the scene file has
    // already been replaced.
    if (m_character)
        if (Status saved = m_character->saveToFile(); !saved)
            return saved.error().prefixed("The character of the " + describe() +
                                          " cannot be saved: ");
    // Reached only when all was written, so a failed save keeps the undo steps.
    m_objectUndo->clear();
    return {};
}

Status TKSlide::loadFromFile() {
    const fs::path path = sceneFilePath();
    // A scene without a file is not an error: it keeps its present state, and its character is not
    // read either.
    if (!fileExists(path))
        return {};
    TKStream s;
    if (Status loaded = s.loadFromFile(path); !loaded)
        return loaded.error().prefixed("The " + describe() + " cannot be read: ");
    if (Status read = loadFromStream(s, false); !read)
        return read;
    if (m_character)
        if (Status read = m_character->loadFromFile(); !read)
            return read.error().prefixed("The character of the " + describe() +
                                         " cannot be read: ");
    return {};
}

} // namespace sc
