// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"

#include "../platform/synth_audio.h"
#include "audio_test_support.h"
#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/typed_stream.h"
#include "model/audio_clip.h"
#include "model/cursor_motion.h"
#include "model/cursor_path.h"
#include "model/key_strokes_collection.h"
#include "model/timeline_marks.h"
#include "project_test_support.h"
#include "recording/recording_files.h"
#include "recording/takeshot_recorder.h"
#include "test_support.h"
#include "settings_guard.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::makeProject;
using test::RecordingHost;
using test::TempDir;

// Puts back the recording preferences the imports read.
struct PrefsGuard : test::ProgramSettingsGuard {
    PrefsGuard() {
        // Tests that add a scene first look for the imported one at index 1, so the insert
        // position is fixed here instead of being left to earlier settings.
        programSettings().setInsertPosition(1);
    }
};

// The scenes' clips become real audio clips for the test's duration.
struct ClipKinds {
    // The clip kinds are registered globally, and the destructor puts an empty factory back so the
    // registration does not carry over into later tests. Without it the casts to `TKAudio` below
    // would have nothing to find.
    ClipKinds() { registerAudioClipKinds(); }
    ~ClipKinds() { setSceneClipFactory({}); }
};

// Records what an import reports and can ask it to stop. Cancellation is driven by counting
// `processMessages` calls, so a test can pick the exact step at which the import gives up without
// any timing involved.
class Sink : public TKProgressSink {
public:
    void setBar(int percent) override { bars.push_back(percent); }
    void processMessages() override {
        ++pumps;
        // A negative `cancelAfter` turns cancelling off. Otherwise that many pumps pass and the
        // next one stops: with 2, pumps 1 and 2 go through and pump 3 sets `stop`. The flag stays
        // set from then on.
        if (cancelAfter >= 0 && pumps > cancelAfter)
            stop = true;
    }
    bool cancelled() const override { return stop; }
    void addError(const std::string& text) override { errors.push_back(text); }

    std::vector<int> bars;
    std::vector<std::string> errors;
    int pumps = 0;
    int cancelAfter = -1;
    bool stop = false;
};

// Keeps a scene's number and index as they are when the insert is recorded, so the list shows the
// order of the inserts and is unaffected by later changes to the scenes.
class UndoLog : public TKProjectUndo {
public:
    void recordInsert(TKSlide& slide, int index) override {
        inserts.emplace_back(slide.number(), index);
    }
    std::vector<std::pair<int, int>> inserts;
};

// Matches by substring, so tests can check for a file name or a key phrase without fixing the full
// wording of a message.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// A 16-bit mono 22,050 Hz WAV of the recorders: `silence` seconds of
// silence, then `seconds` of a 440 Hz tone.
void writeRecordedWave(const fs::path& file, double silence, double seconds) {
    // Lengths are cut to whole samples: 0.5 s gives 11,025 zeros. With 1 s of tone after it the
    // file holds 33,075 samples.
    std::vector<int16_t> samples(size_t(silence * 22050), 0);
    const auto t = test::tone(440, 22050, size_t(seconds * 22050), 0.5);
    samples.insert(samples.end(), t.begin(), t.end());
    // The header takes the size of the sound data in bytes, not samples, hence the factor 2 for
    // 16-bit mono. The 33,075 samples above become 66,150 bytes.
    const auto header = recordingWaveHeader(22050, uint32_t(samples.size() * 2));
    std::vector<uint8_t> bytes(header.size() + samples.size() * 2);
    std::memcpy(bytes.data(), header.data(), header.size());
    std::memcpy(bytes.data() + header.size(), samples.data(), samples.size() * 2);
    test::writeFile(file, bytes);
}

// A WAV the encoder cannot take (24-bit samples).
void writeForeignWave(const fs::path& file) {
    std::vector<uint8_t> bytes = {'R', 'I', 'F',  'F',  40,   0, 0, 0, 'W', 'A', 'V', 'E',  'f',
                                  'm', 't', ' ',  16,   0,    0, 0, 1, 0,   1,   0,   0x22, 0x56,
                                  0,   0,   0x66, 0x02, 0x01, 0, 3, 0, 24,  0,   'd', 'a',  't',
                                  'a', 6,   0,    0,    0,    1, 2, 3, 4,   5,   6};
    test::writeFile(file, bytes);
}

QImage solid(int w, int h, QRgb colour) {
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// Samples of silence before the sound of a decoded clip (the encoder's
// look-ahead and the decoder's filter bank).
constexpr int64_t kMp3LeadIn = 1105;

// The first sample of a decoded clip louder than a quarter of full scale.
int64_t firstLoud(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > 8000)
            return int64_t(i);
    // With no loud sample the result is -1. A caller that subtracts the lead-in then gets a
    // negative position, which fails its comparison instead of passing for silence.
    return -1;
}

// ---- fit rule ------------------------------------------------------------------------

TEST(ProjectImport, FitRuleScalesOnlyWhatDoesNotFit) {
    struct Case {
        int w, h;
        float scale;
    };
    // The expected scale is the smallest of 1, 640 / w and 480 / h. For 800 x 480 the width
    // decides, 640 / 800 = 0.8; for 320 x 960 the height does, 480 / 960 = 0.5. Pictures that fit
    // are not enlarged, 641 px is one pixel too wide, and an empty size must give 1 without
    // dividing by zero.
    const Case cases[] = {
        {1280, 1024, 0.46875f}, // 1024 x 0.5 > 480: the height decides
        {1280, 960, 0.5f},      {800, 480, 0.8f}, {320, 960, 0.5f},
        {640, 480, 1.0f},       {100, 100, 1.0f}, {641, 100, float(640.0 / 641)},
        {0, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_FLOAT_EQ(TKProject::importFitScale(640, 480, c.w, c.h), c.scale);
    }
}

// ---- full-motion recording -----------------------------------------------------------

class RecordingImport : public ::testing::Test {
protected:
    void SetUp() override {
        // The project works in its own folder below the temporary one, and `work` must name that
        // same folder because the helpers put the take's files where the import looks for them.
        project = makeProject(dir / "work", {}, &host);
        work = dir / "work";
        // Everything optional is switched on, so a test that wants a sound or the marks left out
        // has to turn that preference off itself.
        programSettings().setRecordMicrophone(true);
        programSettings().setRecordSystemSound(true);
        programSettings().setAutoMarks(true);
    }

    // Three recorded frames at frames 1, 11 and 21 in "rec".
    void writeTake(int w = 160, int h = 120) {
        // The frames are written under the recorder's base name, and the import finds them there.
        // Each picture is also appended to `frames` for later comparison, so a test that writes a
        // second take must clear that list first or the indices no longer match.
        TKFMFile store;
        store.setFileName((work / kRecFrameStoreBase).string());
        for (int i = 0; i < 3; ++i) {
            frames.push_back(test::testFrame(w, h, i));
            ASSERT_TRUE(store.addFrame(frames.back(), TKFrameRecord::kFormatRaw, 1.0 + 10 * i));
        }
        // The index is a separate step after the frames; a store is complete once both the
        // pictures and the index are on disk.
        ASSERT_TRUE(store.saveIndex());
    }
    void writeCursor() {
        // One motion of two points, at frames 2 and 12. The click and the element name belong to
        // the group as a whole, not to a point, and its end falls on the same frame as the mark
        // that `writeMarks` adds.
        TKCursors cursor;
        TKCursorGroup* g = cursor.addGroup();
        g->addPointWithBitmap(5, 6, solid(8, 8, qRgba(0, 0, 0, 255)), 0, 0, 1.0f, 2.0);
        g->addPointWithBitmap(50, 60, solid(8, 8, qRgba(0, 0, 0, 255)), 0, 0, 1.0f, 12.0);
        g->setClickKind(kClickSingle);
        g->setElementName("OK");
        ASSERT_TRUE(cursor.saveToFile(work / kRecCursorFile));
    }
    void writeMarks() {
        TKTimelineMarks marks;
        marks.addMark("Clicked", 12.0);
        TKStream s;
        marks.saveToStream(s);
        ASSERT_TRUE(s.saveToFile(work / kRecMarksFile));
    }

    // Members are destroyed in reverse order, so the project goes first, while its host, its
    // folder and the clip kinds still exist. The preferences come back last. Keep `project` below
    // the things it depends on.
    PrefsGuard prefs;
    ClipKinds kinds;
    TempDir dir;
    fs::path work;
    RecordingHost host;
    std::unique_ptr<TKProject> project;
    std::vector<QImage> frames;
    Sink sink;
};

TEST_F(RecordingImport, TakesOverFramesSoundCursorAndMarks) {
    writeTake();
    writeRecordedWave(work / kRecMicrophoneFile, 0.5, 1.0);
    writeRecordedWave(work / kRecSystemSoundFile, 0.0, 0.5);
    writeCursor();
    writeMarks();

    ASSERT_TRUE(project->importRecording(1280, 1024, &sink));
    // `front()` is evaluated when the expectation fails, which means the list is not empty; on
    // success the message is not built.
    EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
    ASSERT_EQ(project->slides().count(), 1);
    TKSlide& slide = *project->slides().getItem(0);
    EXPECT_EQ(slide.name(), "Scene 1");
    // The scale follows the size passed to the import, not the stored pictures: 480 / 1024 =
    // 0.46875, whereas the 160 x 120 frames alone would give 1.
    EXPECT_FLOAT_EQ(slide.scale(), 0.46875f);
    ASSERT_EQ(slide.frames().count(), 3);
    for (int i = 0; i < 3; ++i) {
        QImage decoded;
        ASSERT_TRUE(slide.frames().getFrame(decoded, i));
        // The take was stored raw, so the pixels must come back exactly; a tolerance here would
        // hide a damaged frame.
        EXPECT_EQ(decoded, frames[size_t(i)]) << "frame " << i;
    }
    EXPECT_TRUE(fs::exists(work / "1.sc60"));

    ASSERT_EQ(slide.audioItems().size(), 2u);
    // The order is part of the expectation: the microphone's clip comes first and the computer's
    // sound second. The casts give null if the clips were not made as real audio clips.
    const auto* voice = dynamic_cast<const TKAudio*>(slide.audioItems()[0].get());
    const auto* system = dynamic_cast<const TKAudio*>(slide.audioItems()[1].get());
    ASSERT_TRUE(voice && system);
    EXPECT_EQ(voice->name(), "Voice Over");
    EXPECT_EQ(system->name(), "Computer Sound");
    EXPECT_TRUE(voice->locked());
    EXPECT_EQ(voice->startFrame(), 1);
    // The encoder pads the last frame: never shorter, at most a few frames longer.
    EXPECT_GE(voice->duration(), 1500u);
    EXPECT_LE(voice->duration(), 1600u);
    // Frames count from 1 and the end frame is included, so a clip of N frames starting at frame 1
    // ends at 1 + N - 1 = N.
    EXPECT_EQ(voice->endFrame(), 1 + test::soundFrames(voice->duration()) - 1);
    // Both sounds belong to the same scene, and sharing a file name would let one overwrite the
    // other.
    EXPECT_NE(voice->getFileName(), system->getFileName());
    test::checkWrittenClip(voice->getFileName(), "import_voice_over.mp3");
    // The tone starts half a second in: heard within one frame of it, past
    // the 1,105 samples of silence every MP3 starts with.
    const int64_t loud = firstLoud(test::decodedClip(voice->getFileName()));
    EXPECT_NEAR(double(loud - kMp3LeadIn), 0.5 * kClipSampleRate, kClipSampleRate / 30.0);

    ASSERT_EQ(slide.cursors().groupCount(), 1);
    EXPECT_EQ(slide.cursors().getGroup(0)->elementName(), "OK");
    ASSERT_EQ(slide.marks().getCount(), 1);
    EXPECT_EQ(slide.marks().getMark(0)->getFrame(), 12);
    // The voice lasts about 1.5 s, roughly 45 frames at 30 a second, while the last picture is at
    // frame 21. The scene's length has to cover the sound as well as the pictures.
    EXPECT_GE(slide.calcLength(), voice->endFrame());

    // After a full import the recorder's file names must be free, or the next take would meet
    // leftovers of this one.
    for (const char* gone : {"rec.sc60", "rec.sc60h", "rec.wav", "recsc.wav", "rec.fmc", "rec.mrk"})
        EXPECT_FALSE(fs::exists(work / gone)) << gone;
    EXPECT_TRUE(project->modified());
    EXPECT_GE(host.panelRepaints, 1);
}

TEST_F(RecordingImport, PreferencesDecideSoundAndMarks) {
    programSettings().setRecordSystemSound(false);
    programSettings().setAutoMarks(false);
    writeTake();
    writeRecordedWave(work / kRecSystemSoundFile, 0.0, 0.3);
    writeMarks();
    // A scene is already there, so the import has to add its own at index 1 with number 2 instead
    // of replacing it.
    project->addScene();
    ASSERT_TRUE(project->importRecording(160, 120, &sink));
    ASSERT_EQ(project->slides().count(), 2);
    TKSlide& slide = *project->slides().getItem(1);
    EXPECT_EQ(slide.number(), 2);
    EXPECT_FLOAT_EQ(slide.scale(), 1.0f);
    EXPECT_TRUE(slide.audioItems().empty());
    EXPECT_EQ(slide.marks().getCount(), 0) << "auto marks off clears them";
    EXPECT_FALSE(fs::exists(work / kRecMarksFile));
    // The two leftovers are treated differently: the marks file is removed even though its marks
    // are not wanted, while the unwanted sound remains on disk.
    EXPECT_TRUE(fs::exists(work / kRecSystemSoundFile)) << "a sound not asked for is left alone";
}

// A sound that cannot become a clip is kept under a recovery name, out of
// the next take's way, and the user is told; the rest of the take imports.
TEST_F(RecordingImport, FailedSoundIsKeptAndReported) {
    struct Case {
        const char* what;
        bool foreign; // else the clip's MP3 cannot be written
        const char* error;
    };
    for (const Case c : {Case{"foreign WAV", true, "Invalid WAV file format."},
                         Case{"unwritable MP3", false, "MP3 compression failed"}}) {
        SCOPED_TRACE(c.what);
        TempDir local;
        // `p` is declared after `local`, so the project is destroyed before its folder. The outer
        // `work` is pointed at the new folder next because the writing helpers use that member.
        auto p = makeProject(local / "work", {}, &host);
        work = local / "work";
        // `writeTake` appends, so pictures of the previous case would otherwise pile up.
        frames.clear();
        writeTake();
        if (c.foreign)
            writeForeignWave(work / kRecMicrophoneFile);
        else {
            writeRecordedWave(work / kRecMicrophoneFile, 0.0, 0.3);
            // A folder with the name of scene 1's first clip keeps a file from being created
            // there. The WAV itself is good, so this case fails at the writing of the MP3 and not
            // at the reading of the sound.
            fs::create_directories(work / "1s1.mp3");
        }
        // Read before the import moves the file, so the recovered copy can be compared byte for
        // byte.
        const std::vector<uint8_t> recorded = test::readFile(work / kRecMicrophoneFile);
        Sink s;
        ASSERT_TRUE(p->importRecording(160, 120, &s));
        ASSERT_EQ(p->slides().count(), 1);
        EXPECT_TRUE(p->slides().getItem(0)->audioItems().empty());
        EXPECT_TRUE(contains(s.errors, c.error));
        EXPECT_TRUE(contains(s.errors, "rec-recovered.wav"));
        EXPECT_FALSE(fs::exists(work / kRecMicrophoneFile));
        EXPECT_EQ(test::readFile(work / "rec-recovered.wav"), recorded);
        EXPECT_EQ(p->slides().getItem(0)->frames().count(), 3);
    }
}

TEST_F(RecordingImport, MissingFramesImportNothingAndKeepTheTake) {
    writeRecordedWave(work / kRecMicrophoneFile, 0.0, 0.3);
    writeCursor();
    // The pictures are required. Without them the import returns false and leaves the sound and
    // cursor files in place, so the take can be imported once the frames are there, as the second
    // half of the test does.
    EXPECT_FALSE(project->importRecording(160, 120, &sink));
    EXPECT_EQ(project->slides().count(), 0);
    EXPECT_FALSE(sink.errors.empty());
    EXPECT_TRUE(fs::exists(work / kRecMicrophoneFile));
    EXPECT_TRUE(fs::exists(work / kRecCursorFile));
    // The number of the failed attempt is not handed out again.
    writeTake();
    ASSERT_TRUE(project->importRecording(160, 120, &sink));
    EXPECT_EQ(project->slides().getItem(0)->number(), 2);
}

TEST_F(RecordingImport, DamagedCursorFileStays) {
    writeTake();
    // Four bytes are too few for a cursor track. That costs the scene its pointer but not its
    // pictures: the import still returns true, reports the problem and keeps the file, which a
    // successful import would delete.
    test::writeFile(work / kRecCursorFile, std::vector<uint8_t>{'F', 'M', 'C', 1});
    ASSERT_TRUE(project->importRecording(160, 120, &sink));
    EXPECT_TRUE(contains(sink.errors, "cursor"));
    EXPECT_TRUE(fs::exists(work / kRecCursorFile));
    EXPECT_EQ(project->slides().getItem(0)->cursors().groupCount(), 0);
}

// ---- take-shot recording ---------------------------------------------------------------

class TakeShotImport : public ::testing::Test {
protected:
    void SetUp() override {
        project = makeProject(dir / "work", {}, &host);
        work = dir / "work";
        auto log = std::make_unique<UndoLog>();
        // The pointer is taken before the log is moved into the project, which then owns it. It is
        // valid while that project lives, so a test that replaces `project` must not use `undo`
        // afterwards.
        undo = log.get();
        project->setUndoSlides(std::move(log));
        programSettings().setInsertCursors(true);
        programSettings().setAutoRecording(true);
    }

    // A full shot of 200 x 100 at `time` ms.
    void full(int time, QRgb colour = qRgba(10, 20, 30, 255)) {
        auto r = std::make_unique<TShotRecord>();
        r->kind = kShotFull;
        r->time = time;
        // The file number is the record's place in the list counting from 1, so it has to be
        // worked out before the record is appended. Mouse shots count in the same sequence.
        r->fileName = work / shotSceneFileName(int(shots.size()) + 1);
        ASSERT_TRUE(saveCompressedBitmap(solid(200, 100, colour), r->fileName));
        shots.push_back(std::move(r));
    }
    // A mouse shot with a 4 x 4 pointer of the given colour.
    void mouse(int time, int x, int y, uint8_t click = kShotClickNone, int hx = 0, int hy = 0,
               QRgb colour = qRgba(200, 0, 0, 255)) {
        auto r = std::make_unique<TShotRecord>();
        r->kind = kShotCursor;
        r->time = time;
        r->x = x;
        r->y = y;
        r->hotX = hx;
        r->hotY = hy;
        r->mark = click;
        // The rectangles, name, role and state are fixed values that a test expects to find
        // unchanged on the resulting cursor group.
        r->windowRect = {1, 2, 150, 90};
        r->elementRect = {20, 30, 60, 50};
        r->elementName = "Save";
        r->role = 43;
        r->state = 1048576;
        r->fileName = work / shotCursorFileName(int(shots.size()) + 1);
        ASSERT_TRUE(saveCompressedBitmap(solid(4, 4, colour), r->fileName));
        shots.push_back(std::move(r));
    }
    // A typing band of step `step` at row `y`.
    void piece(int time, int step, int y) {
        auto r = std::make_unique<TShotRecord>();
        r->kind = kShotPiece;
        r->time = time;
        // For a typing band `x` carries the step and not a position; the band spans the full 200
        // px width of the shot.
        r->x = step;
        r->y = y;
        r->fileName = work / shotPieceFileName(1, step, 1);
        ASSERT_TRUE(saveCompressedBitmap(solid(200, 10, qRgba(0, 0, 255, 255)), r->fileName));
        shots.push_back(std::move(r));
    }

    struct Motion {
        int start, end;
    };
    // Reduces each cursor group to its first and last frame. A group with a single point gives the
    // same number twice, which is how a pointer that stands still shows up in the expected values.
    std::vector<Motion> motions(const TKSlide& slide) const {
        std::vector<Motion> out;
        for (int i = 0; i < slide.cursors().groupCount(); ++i) {
            const TKCursorGroup* g = slide.cursors().getGroup(i);
            out.push_back({g->firstPoint()->getFrame(), g->lastPoint()->getFrame()});
        }
        return out;
    }

    PrefsGuard prefs;
    TempDir dir;
    fs::path work;
    RecordingHost host;
    UndoLog* undo = nullptr;
    std::unique_ptr<TKProject> project;
    std::vector<std::unique_ptr<TShotRecord>> shots;
    Sink sink;
};

TEST_F(TakeShotImport, EmptyListAddsOneBlankScene) {
    ASSERT_TRUE(project->importTakeShotRecording(shots, 0, &sink));
    ASSERT_EQ(project->slides().count(), 1);
    EXPECT_TRUE(project->slides().getItem(0)->isBlank());
}

TEST_F(TakeShotImport, ScenesPerFullShotWithPointerFromBefore) {
    mouse(0, 10, 10, kShotClickNone, 0, 0, qRgba(0, 200, 0, 255)); // only gives the pointer
    full(100);
    mouse(500, 110, 10, kShotClickLeft);
    full(1000, qRgba(90, 90, 90, 255));
    const fs::path mouseFile = shots[0]->fileName;
    const fs::path fullFile = shots[1]->fileName;

    ASSERT_TRUE(project->importTakeShotRecording(shots, 2000, &sink));
    EXPECT_TRUE(sink.errors.empty());
    // One scene per full shot: the mouse shot at 0 ms comes before the first full shot and so
    // belongs to no scene.
    ASSERT_EQ(project->slides().count(), 2);
    TKSlide& first = *project->slides().getItem(0);
    EXPECT_EQ(first.name(), "Scene 1");
    ASSERT_EQ(first.frames().count(), 1);
    QImage picture;
    ASSERT_TRUE(first.frames().getFrame(picture, 0));
    EXPECT_EQ(picture, solid(200, 100, qRgba(10, 20, 30, 255)));
    // Without narration the shot times do not set the length. The move from x = 10 to x = 110
    // takes 12 frames and ends at 18, and so does the scene.
    EXPECT_EQ(first.frames().getLength(), 18);
    // Pairs of the scene's number, counting from 1, and its index, counting from 0.
    EXPECT_EQ(undo->inserts, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));

    ASSERT_EQ(first.cursors().groupCount(), 1);
    const TKCursorGroup* g = first.cursors().getGroup(0);
    EXPECT_EQ(g->firstPoint()->x(), 10) << "the motion starts where the pointer was";
    EXPECT_EQ(g->lastPoint()->x(), 110);
    EXPECT_EQ(g->clickKind(), kClickSingle);
    EXPECT_EQ(g->elementName(), "Save");
    EXPECT_EQ(g->elementRole(), 43);
    EXPECT_EQ(g->elementState(), 1048576);
    EXPECT_EQ(g->windowRect(), (PixelRect{1, 2, 150, 90}));
    EXPECT_EQ(g->elementRect(), (PixelRect{20, 30, 60, 50}));
    // The motion's last point shows the red pointer of its own mouse shot, not the green one that
    // gave the starting position.
    EXPECT_EQ(first.cursors().pointerOf(*g->lastPoint())->pixels(),
              solid(4, 4, qRgba(200, 0, 0, 255)));

    // The second scene has no motion of its own: one point at frame 1 with
    // the pointer of the last mouse shot before it, where that shot was.
    TKSlide& second = *project->slides().getItem(1);
    ASSERT_EQ(second.cursors().groupCount(), 1);
    const TKCursorGroup* still = second.cursors().getGroup(0);
    ASSERT_EQ(still->pointCount(), 1);
    EXPECT_EQ(still->firstPoint()->getFrame(), 1);
    EXPECT_EQ(still->firstPoint()->x(), 110);
    EXPECT_EQ(still->firstPoint()->y(), 10);

    EXPECT_FALSE(fs::exists(mouseFile)) << "mouse shots are deleted";
    EXPECT_FALSE(fs::exists(fullFile)) << "an imported shot is deleted";
}

// Motion frames without narration: C = max(12, round(trunc(d) / 15) + 5);
// a motion ends at 18 when it fits before, else runs from r + 16.
TEST_F(TakeShotImport, MotionTimesWithoutNarration) {
    struct Move {
        int x, y;
        uint8_t click;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves; // from the shot's centre (100, 50)
        std::vector<Motion> expected;
    };
    // 100 px gives round(6.67) + 5 = 12, so the motion runs from 18 - 12 = 6 to 18. 400 px gives
    // 27 + 5 = 32, too long to fit before 18, so it runs from 0 + 16 to 48. A second 100 px move
    // starts from r = 18 and gets 34 to 46. Moves of 2 px are dropped unless they carry a click; 3
    // px is enough.
    const std::vector<Case> cases = {
        {"100 px", {{200, 50, 0}}, {{6, 18}}},
        {"400 px: C = 32", {{100, 450, 0}}, {{16, 48}}},
        {"two moves", {{200, 50, 0}, {300, 50, 0}}, {{6, 18}, {34, 46}}},
        {"2 px apart, no click", {{102, 50, 0}}, {{1, 1}}},
        {"2 px apart with a click", {{102, 50, kShotClickLeft}}, {{6, 18}}},
        {"3 px then 2 px more", {{103, 50, 0}, {105, 50, 0}}, {{6, 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir local;
        project = makeProject(local / "work", {}, &host);
        work = local / "work";
        // Clearing the list also restarts the file numbers, which come from its length.
        shots.clear();
        full(0);
        // Moves share one time on purpose: without narration their order and distance decide the
        // frames, not the clock.
        for (const Move& m : c.moves)
            mouse(100, m.x, m.y, m.click);
        ASSERT_TRUE(project->importTakeShotRecording(shots, 1000, &sink));
        ASSERT_EQ(project->slides().count(), 1);
        const auto got = motions(*project->slides().getItem(0));
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.expected[i].start) << "motion " << i;
            EXPECT_EQ(got[i].end, c.expected[i].end) << "motion " << i;
        }
    }
}

TEST_F(TakeShotImport, NarrationTimesMotionsAndScenes) {
    writeRecordedWave(work / kRecMicrophoneFile, 0.0, 0.5);
    full(1000);
    mouse(2000, 200, 50, kShotMarkDoubleClick); // e = 30, C = 12
    mouse(2100, 200, 450);                      // e = 33, C = 32: starts at r
    full(4000);
    ASSERT_TRUE(project->importTakeShotRecording(shots, 5500, &sink));
    ASSERT_EQ(project->slides().count(), 2);
    TKSlide& first = *project->slides().getItem(0);
    const auto got = motions(first);
    ASSERT_EQ(got.size(), 2u);
    // With narration, frames follow the clock at 30 a second from the full shot. The click at 2000
    // ms is (2000 - 1000) x 30 / 1000 = 30, so a motion of 12 starts at 18. The next ends at 33
    // and would need to start at 1, but the previous one ends at 30, so it is shortened to 30 to
    // 33.
    EXPECT_EQ(got[0].start, 18);
    EXPECT_EQ(got[0].end, 30);
    EXPECT_EQ(got[1].start, 30);
    EXPECT_EQ(got[1].end, 33);
    EXPECT_EQ(first.cursors().getGroup(0)->clickKind(), kClickDouble);
    // The length is the time until the next full shot, 3000 ms or 90 frames; the last scene runs
    // to the end of the recording, 1500 ms or 45 frames. The half second of sound does not limit
    // either.
    EXPECT_EQ(first.frames().getLength(), 90);
    EXPECT_EQ(project->slides().getItem(1)->frames().getLength(), 45);

    EXPECT_EQ(project->settings().soundName, "Voice Over");
    EXPECT_TRUE(fs::exists(work / "sound.mp3"));
    test::expectCanonicalClip(work / "sound.mp3");
    EXPECT_FALSE(fs::exists(work / kRecMicrophoneFile));
    EXPECT_EQ(sink.bars.back(), 90);
}

TEST_F(TakeShotImport, TypingBecomesOneKeystroke) {
    full(0);
    piece(100, 1, 40);
    piece(200, 2, 40);
    mouse(300, 200, 50);
    ASSERT_TRUE(project->importTakeShotRecording(shots, 1000, &sink));
    TKSlide& slide = *project->slides().getItem(0);
    ASSERT_EQ(slide.keystrokes().count(), 1);
    const TKKeyStrokeEx* ks = slide.keystrokes().getItem(0);
    ASSERT_EQ(ks->images().size(), 2u);
    EXPECT_EQ(ks->images()[0].name, "1k1_1");
    EXPECT_EQ(ks->images()[1].step, 2);
    EXPECT_EQ(ks->images()[1].y, 40);
    EXPECT_EQ(ks->images()[1].width, 200);
    EXPECT_EQ(ks->images()[1].height, 10);
    EXPECT_EQ(ks->endFrame(), ks->startFrame() + 10);
    // The keystroke refers to its pictures by name, so these files must survive the import, unlike
    // the full and mouse shots.
    EXPECT_TRUE(fs::exists(work / "1k1_2.sc51"));
    // The motion starts after the typing: r = end + 1 = 11, 11 + 12 >= 18.
    const auto got = motions(slide);
    ASSERT_EQ(got.size(), 1u);
    // The move from the centre to x = 200 is 100 px, so 12 frames: 11 + 16 = 27 and 27 + 12 = 39.
    EXPECT_EQ(got[0].start, 27);
    EXPECT_EQ(got[0].end, 39);
}

TEST_F(TakeShotImport, WithoutAnyMouseShotTheArrowStandsAtTheCentre) {
    full(0);
    ASSERT_TRUE(project->importTakeShotRecording(shots, 1000, &sink));
    TKSlide& slide = *project->slides().getItem(0);
    ASSERT_EQ(slide.cursors().groupCount(), 1);
    QImage arrow;
    int hx = 0, hy = 0;
    standardArrowPointer(arrow, hx, hy);
    const TKPoint* p = slide.cursors().getGroup(0)->firstPoint();
    // The hot spot, not the picture's corner, has to land on the centre (100, 50) of the 200 x 100
    // shot, so it is subtracted from both coordinates.
    EXPECT_EQ(p->x(), 100 - hx);
    EXPECT_EQ(p->y(), 50 - hy);
    EXPECT_EQ(slide.cursors().pointerOf(*p)->pixels(), arrow);
}

TEST_F(TakeShotImport, BothSoundsAreMixed) {
    writeRecordedWave(work / kRecMicrophoneFile, 0.0, 0.3);
    writeRecordedWave(work / kRecSystemSoundFile, 0.0, 0.5);
    full(0);
    ASSERT_TRUE(project->importTakeShotRecording(shots, 500, &sink));
    EXPECT_EQ(project->settings().soundName, "Voice Over");
    for (const char* gone : {"rec.wav", "recsc.wav", "recmix.wav"})
        EXPECT_FALSE(fs::exists(work / gone)) << gone;
    const auto decoded = test::decodeMp3(work / "sound.mp3");
    ASSERT_TRUE(decoded.ok);
    // The mix must last as long as the longer sound, 0.5 s here, and not stop at the microphone's
    // 0.3 s.
    EXPECT_GE(decoded.first.size(), size_t(0.5 * kClipSampleRate));
}

TEST_F(TakeShotImport, SystemSoundAloneIsComputerSound) {
    writeRecordedWave(work / kRecSystemSoundFile, 0.0, 0.3);
    full(0);
    ASSERT_TRUE(project->importTakeShotRecording(shots, 500, &sink));
    EXPECT_EQ(project->settings().soundName, "Computer Sound");
    // Timed by the clock, the 500 ms would have given 15 frames, so 18 shows that the untimed rule
    // was used.
    EXPECT_EQ(project->slides().getItem(0)->frames().getLength(), 18)
        << "only a narration times the scenes";
}

TEST_F(TakeShotImport, FailedSoundIsKeptAndReported) {
    writeForeignWave(work / kRecMicrophoneFile);
    // A known name is set beforehand to show that a failed sound leaves the project's settings as
    // they were.
    project->settings().soundName = "before";
    full(0);
    ASSERT_TRUE(project->importTakeShotRecording(shots, 500, &sink));
    EXPECT_TRUE(contains(sink.errors, "Invalid WAV file format."));
    EXPECT_TRUE(contains(sink.errors, "rec-recovered.wav"));
    EXPECT_TRUE(fs::exists(work / "rec-recovered.wav"));
    EXPECT_FALSE(fs::exists(work / "sound.mp3"));
    EXPECT_EQ(project->settings().soundName, "before");
}

TEST_F(TakeShotImport, UnreadableShotLeavesItsSceneWithoutPicture) {
    full(0);
    // The shot's record stays valid and its file is overwritten, so the failure appears when the
    // picture is read. The scene is still added, with its name but no frames.
    test::writeFile(shots[0]->fileName, std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(project->importTakeShotRecording(shots, 500, &sink));
    ASSERT_EQ(project->slides().count(), 1);
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"Cannot import Scene 1"}));
    EXPECT_EQ(project->slides().getItem(0)->frames().count(), 0);
}

TEST_F(TakeShotImport, CancelStopsAndKeepsTheSound) {
    writeRecordedWave(work / kRecMicrophoneFile, 0.0, 0.3);
    full(0);
    mouse(100, 150, 50);
    full(200);
    full(300);
    const fs::path mouseFile = shots[1]->fileName;
    // The first record adds a scene and the second, the mouse shot, is consumed and deleted. The
    // third pump stops the import before another scene is added, which leaves one scene and a
    // sound that has not been encoded.
    sink.cancelAfter = 2; // during the third record
    EXPECT_FALSE(project->importTakeShotRecording(shots, 500, &sink));
    EXPECT_EQ(project->slides().count(), 1);
    EXPECT_FALSE(fs::exists(mouseFile));
    EXPECT_FALSE(fs::exists(work / "sound.mp3"));
    EXPECT_TRUE(fs::exists(work / "rec-recovered.wav"));
    EXPECT_TRUE(contains(sink.errors, "rec-recovered.wav"));
}

// ---- video --------------------------------------------------------------------------

TEST(ProjectImport, VideoBecomesAFittedSceneWithItsSound) {
    PrefsGuard prefs;
    ClipKinds kinds;
    TempDir dir;
    const fs::path video = dir / "Demo Clip.mp4";
    const auto made =
        test::runTool("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc=size=960x240:rate=10:duration=1", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac",
                                 "-shortest", QString::fromStdString(video.string())});
    // The test depends on an installed ffmpeg with these encoders; where that is absent it is
    // skipped and not counted as a failure.
    if (!made.started || made.exitCode != 0)
        GTEST_SKIP() << "ffmpeg could not make the test video";
    RecordingHost host;
    auto project = makeProject(dir / "work", {}, &host);
    project->addScene();
    Sink sink;
    // The last two numbers are height, then width. Swapped, the 960 x 240 video would be fitted by
    // its height, 480 / 960 = 0.5, and the scale check below would fail.
    ASSERT_TRUE(project->importVideo(video.string(), 10, true, 240, 960, &sink));
    ASSERT_EQ(project->slides().count(), 2);
    TKSlide& slide = *project->slides().getItem(1);
    EXPECT_EQ(slide.name(), "Demo Clip");
    EXPECT_FLOAT_EQ(slide.scale(), 640.0f / 960.0f);
    // One second at 10 frames a second is about 10 pictures; one may be missing at the end.
    EXPECT_GE(slide.frames().count(), 9);
    ASSERT_EQ(slide.audioItems().size(), 1u);
    const auto* clip = dynamic_cast<const TKAudio*>(slide.audioItems()[0].get());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Demo clip");
    // Encoding and decoding can pad or trim the sound a little, hence the 100 ms allowed either
    // way.
    EXPECT_NEAR(double(clip->duration()), 1000.0, 100.0);
    EXPECT_EQ(clip->startFrame(), 1);
}

TEST(ProjectImport, FailedVideoLeavesABlankSceneWithANewNumber) {
    PrefsGuard prefs;
    ClipKinds kinds;
    TempDir dir;
    const fs::path video = dir / "broken.mp4";
    test::writeFile(video, std::vector<uint8_t>(4096, 0x5A));
    RecordingHost host;
    auto project = makeProject(dir / "work", {}, &host);
    Sink sink;
    EXPECT_FALSE(project->importVideo(video.string(), 10, true, 240, 320, &sink));
    // The import returns false and yet leaves one scene: a blank one takes the place of the video.
    // Number 1 was used up by the attempt, so no file of that number may remain.
    ASSERT_EQ(project->slides().count(), 1);
    TKSlide& slide = *project->slides().getItem(0);
    EXPECT_TRUE(slide.isBlank());
    EXPECT_EQ(slide.number(), 2) << "the failed video's number is not reused";
    EXPECT_EQ(slide.name(), "Scene 2");
    EXPECT_FALSE(sink.errors.empty());
    EXPECT_FALSE(fs::exists(dir / "work" / "1.sc60"));
    EXPECT_FALSE(fs::exists(dir / "work" / "1s1.mp3"));
}

// ---- image files --------------------------------------------------------------------

TEST(ProjectImport, ImagesMakeOneScenePerFile) {
    PrefsGuard prefs;
    TempDir dir;
    const QImage small = test::testFrame(320, 200, 3);
    ASSERT_TRUE(small.save(QString::fromStdString((dir / "first shot.png").string())));
    const QImage large = solid(2500, 1000, qRgba(0, 128, 255, 255));
    ASSERT_TRUE(large.save(QString::fromStdString((dir / "large.png").string())));
    test::writeFile(dir / "damaged.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3});

    RecordingHost host;
    auto project = makeProject(dir / "work", {}, &host);
    auto log = std::make_unique<UndoLog>();
    UndoLog* undo = log.get();
    project->setUndoSlides(std::move(log));
    Sink sink;
    // The damaged file stands in the middle to show that the import goes on after a failure: it
    // still returns true, and the damaged file keeps its place, number and name as a scene without
    // frames.
    const std::vector<std::string> files = {(dir / "first shot.png").string(),
                                            (dir / "damaged.png").string(),
                                            (dir / "large.png").string()};
    ASSERT_TRUE(project->importImages(files, &sink));
    ASSERT_EQ(project->slides().count(), 3);
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"Cannot import damaged.png"}));
    // Progress is the share of files done, cut to whole percent: 1 of 3 is 33, 2 of 3 is 66.
    EXPECT_EQ(sink.bars, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(undo->inserts, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}}));

    TKSlide& first = *project->slides().getItem(0);
    EXPECT_EQ(first.name(), "first shot");
    QImage decoded;
    ASSERT_TRUE(first.frames().getFrame(decoded, 0));
    EXPECT_EQ(decoded, small);
    EXPECT_FLOAT_EQ(first.scale(), 1.0f);

    TKSlide& damaged = *project->slides().getItem(1);
    EXPECT_EQ(damaged.name(), "damaged");
    EXPECT_EQ(damaged.frames().count(), 0);

    TKSlide& big = *project->slides().getItem(2);
    int w = 0, h = 0;
    big.frames().getFirstFrameSize(w, h);
    // 2500 x 1000 is reduced to 2000 wide at the same proportions, a factor of 0.8. The scale is
    // then worked out from the reduced size: 640 / 2000 = 0.32, less than 480 / 800 = 0.6.
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(h, 800);
    EXPECT_FLOAT_EQ(big.scale(), 0.32f);
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(fs::exists(dir / "work" / (std::to_string(n) + ".sc51")));
}

TEST(ProjectImport, CancelledImageImportStops) {
    PrefsGuard prefs;
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back((dir / ("p" + std::to_string(i) + ".png")).string());
        ASSERT_TRUE(solid(20, 20, qRgba(i, 0, 0, 255)).save(QString::fromStdString(files.back())));
    }
    auto project = makeProject(dir / "work");
    Sink sink;
    // The first pump passes and the second stops the import, so one of the three files has become
    // a scene. That scene stays although the import returns false.
    sink.cancelAfter = 1;
    EXPECT_FALSE(project->importImages(files, &sink));
    EXPECT_EQ(project->slides().count(), 1);
}

} // namespace
} // namespace sc
