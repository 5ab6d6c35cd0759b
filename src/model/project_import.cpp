// SPDX-License-Identifier: GPL-3.0-or-later
// Turning recordings, videos and picture files into new scenes.
#include "model/project.h"

#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "common/wav_mp4_utils.h"
#include "model/audio_clip.h"
#include "model/cursor_motion.h"
#include "model/cursor_path.h"
#include "model/key_strokes_collection.h"
#include "model/timeline_marks.h"
#include "recording/recording_files.h"
#include "recording/takeshot_recorder.h"
#include "recording/video_import.h"
#include "recording/wave_file.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// The program's timeline rate.
constexpr int kImportFrameRate = 30;
// Imported pictures larger than this are shrunk to fit it.
constexpr int kImageImportSide = 2000;
// Frames a take-shot scene lasts without a narration to time it.
constexpr int kShotSceneFrames = 18;

// The error code overload keeps a bad path from throwing, so a missing file and one that cannot be
// queried both read as false.
bool isFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// A failed deletion goes unreported, so callers must not rely on the file being gone.
void removeFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// The file name without folder and extension.
std::string baseName(const std::string& file) {
    // Only the last extension goes: "talk.v2.png" gives "talk.v2".
    return fs::path(file).stem().string();
}

// Moves a recorded sound that could not be encoded out of the way of the
// next take: "rec.wav" becomes "rec-recovered.wav" (then "-2", "-3"...).
// Answers the new path, or the old one when even the move failed.
fs::path keepUnencodedSound(const fs::path& wav) {
    const fs::path folder = wav.parent_path();
    const std::string stem = wav.stem().string();
    // The first free name gets the one rename attempt. When all 999 names are taken, the sound
    // stays where it is.
    for (int n = 1; n < 1000; ++n) {
        const std::string suffix = n == 1 ? "-recovered" : "-recovered-" + std::to_string(n);
        const fs::path target = folder / (stem + suffix + ".wav");
        std::error_code ec;
        // A rename may replace an existing file, so taken names are skipped to preserve sounds
        // kept from earlier takes.
        if (fs::exists(target, ec))
            continue;
        fs::rename(wav, target, ec);
        return ec ? wav : target;
    }
    return wav;
}

// The line for the user after a failed conversion of wav; none after a
// cancel. The converter's codes do not tell a foreign WAV from an unwritable
// MP3 (both can be -8), so the WAV is checked on its own.
std::string conversionError(int result, const fs::path& wav) {
    // Callers test for the empty text, so a cancel shows no error line.
    if (result == kConvertCancelled)
        return {};
    WaveFileReader reader;
    if (reader.open(wav) != kWaveOk)
        return "Invalid WAV file format.";
    return "MP3 compression failed";
}

void reportKeptSound(TKProgressSink& progress, const fs::path& kept) {
    progress.addError("The recorded sound was kept as \"" + kept.filename().string() + "\".");
}

// A clip of the scene made from a recorded WAV file: encoded into the
// clip's own MP3, placed at the scene's playhead and locked. The WAV file
// goes only once the clip is written; otherwise it is kept under a
// recovery name and the user told where.
void addRecordedClip(TKSlide& slide, const fs::path& wav, const std::string& name,
                     TKProgressSink& progress) {
    // The local pointer owns the clip until the scene takes it, so every failing path below
    // destroys it without touching the scene's clip list.
    auto clip = std::make_unique<TKAudio>(slide);
    clip->assignNextIndex();
    clip->setUniqueName(name);
    const fs::path mp3 = clip->getFileName();
    // Starting as cancelled means that work which never ran is not reported as an error, while the
    // WAV file is still kept.
    int result = kConvertCancelled;
    // The work stores its outcome through a reference that is read right after this call, so the
    // call must not return before the work has ended.
    progress.runFileWork(
        [&](const std::function<void(int)>& setBar, const std::function<bool()>& cancelled) {
            result = convertWaveToMp3(wav, mp3, kClipBitrate, true, kClipSampleRate,
                                      [&](int percent, bool& cancel) {
                                          // The bar callback is also where a cancel reaches the
                                          // converter: the flag is refreshed on each report.
                                          setBar(percent);
                                          cancel = cancelled();
                                      });
        });
    // Encoding alone is not enough. A clip whose duration cannot be read is treated as failed,
    // because it could not be given a length on the timeline.
    if (result == kConvertOk && clip->updateDuration()) {
        clip->placeAtPlayhead();
        clip->loadSpectrum();
        clip->setLocked(true);
        // The clip pointer is empty after this move, so anything that needs the clip has to come
        // before it.
        slide.addAudioClip(std::move(clip));
        removeFile(wav);
        return;
    }
    // The MP3 was written but is unusable, and no clip will refer to it.
    if (result == kConvertOk)
        removeFile(mp3);
    // An encoded clip that could not be measured still carries kConvertOk here, so it is reported
    // under code 1 instead.
    const std::string error = conversionError(result == kConvertOk ? 1 : result, wav);
    if (!error.empty())
        progress.addError(error);
    // This also runs after a cancel: the user gets no error then, but still learns where the
    // recording went.
    reportKeptSound(progress, keepUnencodedSound(wav));
}

// ---- key strokes of take-shot scenes ------------------------------------------

// Appends a typing shot as the key stroke's next patch: the capture file
// becomes the patch file "<scene>k<key stroke>_<i>.sc51" in the working
// folder. Step 0 takes the step after the last one.
bool addKeystrokeImage(TKKeyStrokeEx& keystroke, const TKSlide& slide, int32_t x, int32_t y,
                       const fs::path& capture, int32_t step) {
    // The size is read first, so an unreadable capture leaves both the file and the key stroke as
    // they were.
    int w = 0, h = 0;
    if (!readBitmapFileSize(capture, w, h))
        return false;
    TKKImageEx image;
    // With scene 12, key stroke 3 and two patches already present, the name becomes "12k3_3".
    image.name = std::to_string(slide.number()) + "k" + std::to_string(keystroke.number()) + "_" +
                 std::to_string(keystroke.images().size() + 1);
    image.x = x;
    image.y = y;
    image.width = w;
    image.height = h;
    // A positive step is taken as given, which lets several patches share one step.
    image.step = step > 0 ? step : keystroke.stepCount() + 1;
    std::error_code ec;
    // The capture is moved, not copied. The patch joins the list only after the move succeeded, so
    // a failed move adds no entry without a file.
    fs::rename(capture, slide.workingFolder() / (image.name + ".sc51"), ec);
    if (ec)
        return false;
    keystroke.images().push_back(image);
    return true;
}

// Five frames a step, or one second without patches.
void updateKeystrokeEnd(TKKeyStrokeEx& keystroke) {
    // Three steps starting at frame 0 end at frame 15; without patches the end would be frame 30.
    // Patches with a step count of 0 leave the frames unchanged.
    const int32_t steps = keystroke.stepCount();
    if (keystroke.images().empty())
        keystroke.setFrames(keystroke.startFrame(), keystroke.startFrame() + kImportFrameRate);
    else if (steps > 0)
        keystroke.setFrames(keystroke.startFrame(), keystroke.startFrame() + 5 * steps);
}

// ---- cursor motions of take-shot scenes --------------------------------------------

struct ShotPointer {
    QImage picture;
    // The hot spot is an offset inside the picture: the point the user aims with is the picture's
    // position plus this offset.
    int32_t hotX = 0;
    int32_t hotY = 0;
};

// A mouse shot's pointer picture, or the standard arrow when its file
// cannot be read.
ShotPointer pointerOf(const TShotRecord& shot) {
    ShotPointer pointer;
    pointer.hotX = shot.hotX;
    pointer.hotY = shot.hotY;
    // The hot spot is handed over with the picture, since the recorded one belongs to the picture
    // that could not be read.
    if (!loadCompressedBitmap(pointer.picture, shot.fileName))
        standardArrowPointer(pointer.picture, pointer.hotX, pointer.hotY);
    return pointer;
}

// Any other recorded mark maps to no click, so the pointer still moves there but shows no click.
uint8_t groupClickKind(uint8_t recorded) {
    if (recorded == kShotClickLeft)
        return kClickSingle;
    if (recorded == kShotMarkDoubleClick)
        return kClickDouble;
    return kClickNone;
}

// Bridges the video import's progress window to the project's.
class VideoProgress final : public VideoImportProgress {
public:
    // Only a reference is kept, so the sink has to outlive this object.
    explicit VideoProgress(TKProgressSink& sink) : m_sink(sink) {}
    // The importer reports fractions of a percent, while the bar takes whole numbers.
    void setPosition(double percent) override { m_sink.setBar(int(std::nearbyint(percent))); }
    void processMessages() override { m_sink.processMessages(); }
    bool cancelled() const override { return m_sink.cancelled(); }
    void showError(const std::string& text) override { m_sink.addError(text); }

private:
    TKProgressSink& m_sink;
};

} // namespace

// The recording fits the movie at W / w, or at H / h when the height then
// still overflows; a recording that fits keeps 1.0.
float TKProject::importFitScale(int projectWidth, int projectHeight, int recordedWidth,
                                int recordedHeight) {
    // A size that is not known arrives as zero or less; answering 1.0 here also keeps the
    // divisions below from dividing by zero.
    if (recordedWidth <= 0 || recordedHeight <= 0 || projectWidth <= 0 || projectHeight <= 0)
        return 1.0f;
    if (recordedWidth <= projectWidth && recordedHeight <= projectHeight)
        return 1.0f;
    // A 1920x1200 recording in a 1280x720 movie first gets 1280 / 1920 = 0.667. That makes it 800
    // high, so 720 / 1200 = 0.6 is used instead and it shows as 1152x720.
    double scale = double(projectWidth) / recordedWidth;
    if (recordedHeight * scale > projectHeight)
        scale = double(projectHeight) / recordedHeight;
    return float(scale);
}

// Only unreadable frames abort the import. Sound, cursor and marks that cannot be read are
// reported, and the scene is inserted without them.
bool TKProject::importRecording(int recordedWidth, int recordedHeight, TKProgressSink* progress,
                                const TTextTemplate* templates) {
    // The local sink stands in for a missing one, so the code below needs no null checks.
    TKProgressSink quiet;
    TKProgressSink& sink = progress ? *progress : quiet;
    const TProgramSettings& prefs = m_context.settings();
    const fs::path folder = m_workFolder;

    const int index = getInsertionIndex();
    // A number once handed out is never given again, even when the import
    // fails: files of the attempt may carry it.
    std::unique_ptr<TKSlide> slide = newSlide({});
    // The frames come before the other files of the recording, so a failure here leaves the
    // sounds, cursor and marks untouched in the working folder. The scene itself is dropped with
    // its pointer.
    if (Status loaded = slide->frames().loadFromFile(m_workFolder + kRecFrameStoreBase); !loaded) {
        sink.addError("Cannot import the recording: " + loaded.message());
        return false;
    }

    const fs::path microphone = folder / kRecMicrophoneFile;
    // Both the setting and the file are needed: a WAV file found while its setting is off is
    // neither imported nor removed.
    if (prefs.recordMicrophone() && isFile(microphone))
        addRecordedClip(*slide, microphone, "Voice Over", sink);
    const fs::path systemSound = folder / kRecSystemSoundFile;
    if (prefs.recordSystemSound() && isFile(systemSound))
        addRecordedClip(*slide, systemSound, "Computer Sound", sink);

    const fs::path cursorFile = folder / kRecCursorFile;
    if (isFile(cursorFile)) {
        // The file goes only after a successful read; after a failed one it stays in the folder.
        if (Status read = slide->cursors().loadFromFile(cursorFile))
            removeFile(cursorFile);
        else
            sink.addError("Cannot import the cursor of the recording: " + read.message());
    }

    const fs::path marksFile = folder / kRecMarksFile;
    if (isFile(marksFile)) {
        TKStream stream;
        // One status covers both stages, so the marks are parsed only when the file could be
        // loaded, and the message names the first failure.
        Status read = stream.loadFromFile(marksFile);
        if (read)
            read = slide->marks().loadFromStream(stream);
        if (read)
            removeFile(marksFile);
        else
            sink.addError("Cannot import the marks of the recording: " + read.message());
        // The marks are read even when they are not wanted, so a readable file is still removed;
        // then they are dropped.
        if (!prefs.autoMarks())
            slide->marks().clear();
    }
    if (templates)
        slide->marks().setTextTemplate(templates);

    // Callers may pass 0 for an unknown size; the first frame then supplies both values. If it has
    // none either, the scale stays 1.0.
    if (recordedWidth <= 0 || recordedHeight <= 0)
        slide->frames().getFirstFrameSize(recordedWidth, recordedHeight);
    slide->setScale(importFitScale(width(), height(), recordedWidth, recordedHeight));
    // The length is worked out after the frames, clips, cursors and marks are in place, and before
    // the project takes the scene.
    slide->calcLength();

    insertSlide(std::move(slide), index);
    // Observers are told only once the finished scene is in the list, so they do not see a
    // half-built one.
    notify(&TKProjectObserver::scenesChanged, *this);
    notify(&TKProjectObserver::timingChanged, *this);
    setModified(true);
    return true;
}

// Each full shot starts a scene, and the records up to the next full shot supply its key stroke
// and cursor motions. The sounds are not split by scene: they become one background sound for the
// whole project at the end.
bool TKProject::importTakeShotRecording(const std::vector<std::unique_ptr<TShotRecord>>& shots,
                                        int32_t endTime, TKProgressSink* progress) {
    TKProgressSink quiet;
    TKProgressSink& sink = progress ? *progress : quiet;
    const TProgramSettings& prefs = m_context.settings();
    const fs::path folder = m_workFolder;
    const fs::path microphone = folder / kRecMicrophoneFile;
    const fs::path systemSound = folder / kRecSystemSoundFile;
    const bool narrated = isFile(microphone);
    const bool withSound = narrated || isFile(systemSound);
    // With a sound, the last tenth of the bar is left for encoding it.
    const int limit = withSound ? 90 : 100;

    // Without records there is nothing to time a sound against: an empty scene is added, and
    // recorded sound files stay where they are.
    if (shots.empty()) {
        addScene();
        return true;
    }

    const int count = int(shots.size());
    int index = getInsertionIndex();
    bool cancelled = false;
    for (int i = 0; i < count; ++i) {
        // The 64-bit product cannot overflow. Record 3 of 4 with sound shows 90 * 3 / 4 = 67.
        sink.setBar(int(int64_t(limit) * (i + 1) / count));
        sink.processMessages();
        // Scenes made so far are kept; the code after the loop deals with the sounds.
        if (sink.cancelled()) {
            cancelled = true;
            break;
        }
        const TShotRecord& shot = *shots[size_t(i)];
        // Pieces and cursor records are handled from the full shot before them, by looking ahead.
        if (shot.kind != kShotFull)
            continue;

        std::unique_ptr<TKSlide> made = newSlide({});
        // Both stay 0 when the picture cannot be read. The scene is still inserted, with scale 1.0
        // and an error for the user.
        int shotWidth = 0, shotHeight = 0;
        if (readBitmapFileSize(shot.fileName, shotWidth, shotHeight) &&
            made->frames().addFrameFromFile(shot.fileName, 1))
            removeFile(shot.fileName);
        else
            sink.addError("Cannot import " + made->name());
        // One scene per shot: no store keeps its file open.
        made->frames().closeDataFile();
        made->setScale(importFitScale(width(), height(), shotWidth, shotHeight));
        // The list owns the scene from here on, and the key stroke and cursors are added through
        // this reference.
        TKSlide& slide = *insertSlide(std::move(made), index);
        if (m_undoSlides)
            m_undoSlides->recordInsert(slide, m_slides.indexOf(&slide));
        // Moving the index on keeps the new scenes in the order of the shots.
        ++index;

        // The records up to the next full shot.
        int next = i + 1;
        // This ends at the next full shot or at the end of the list. It bounds the cursor records
        // of this scene and, with narration, its length.
        while (next < count && shots[size_t(next)]->kind != kShotFull)
            ++next;

        TKKeyStrokeEx* keystroke = nullptr;
        int j = i + 1;
        // The key stroke takes only the unbroken run of pieces directly after the full shot.
        if (j < count && shots[size_t(j)]->kind == kShotPiece) {
            keystroke = slide.keystrokes().add();
            for (; j < count && shots[size_t(j)]->kind == kShotPiece; ++j) {
                const TShotRecord& piece = *shots[size_t(j)];
                // A piece uses its fields differently from a cursor record: x carries the step
                // number and y the vertical position, while the patch is placed at horizontal
                // position 0.
                addKeystrokeImage(*keystroke, slide, 0, piece.y, piece.fileName, piece.x);
            }
            // The end depends on the number of steps, so it is set after the last piece.
            updateKeystrokeEnd(*keystroke);
        }

        if (prefs.insertCursors()) {
            // This is the earliest frame for the next motion. It starts behind the key stroke, so
            // the pointer does not move while text appears, and later follows the end of each
            // motion.
            int32_t r = keystroke ? keystroke->endFrame() + 1 : 0;
            // The middle of the shot serves as the starting point when no earlier cursor record
            // exists: 960, 540 for a 1920x1080 shot.
            int32_t px = shotWidth / 2, py = shotHeight / 2;
            ShotPointer pointer;
            bool found = false;
            // The nearest earlier cursor record, even one from a previous scene, gives the start,
            // so the pointer continues where it was last seen.
            for (int k = i - 1; k >= 0; --k) {
                const TShotRecord& before = *shots[size_t(k)];
                if (before.kind != kShotCursor)
                    continue;
                pointer = pointerOf(before);
                px = before.x;
                py = before.y;
                found = true;
                break;
            }
            TKCursors& cursors = slide.cursors();
            bool added = false;
            for (int k = i + 1; k < next; ++k) {
                const TShotRecord& mouse = *shots[size_t(k)];
                if (mouse.kind != kShotCursor)
                    continue;
                const double hx = double(mouse.x) + mouse.hotX - px;
                const double hy = double(mouse.y) + mouse.hotY - py;
                // A tiny movement without a click is not worth a motion. A clicked record is kept
                // however short its way is, or the click would be lost.
                if (mouse.mark == kShotClickNone && std::nearbyint(std::hypot(hx, hy)) <= 3)
                    continue;
                const double d = std::hypot(double(mouse.x) - px, double(mouse.y) - py);
                // Longer ways take more frames, but at least 12: a distance of 300 gives 20 + 5 =
                // 25 frames, while 60 gives 9 and is raised to 12.
                const int32_t moveFrames =
                    std::max(12, int32_t(std::nearbyint(std::trunc(d) / 15.0)) + 5);
                int32_t start = 0, end = 0;
                if (narrated) {
                    // With narration the pointer arrives when it did in the recording: 2500 ms
                    // after the shot is frame 75. A 25-frame motion then starts at frame 50, or
                    // later if the previous one is still running.
                    end = int32_t((int64_t(mouse.time) - shot.time) * kImportFrameRate / 1000);
                    start = std::max(r, end - moveFrames);
                } else if (r + moveFrames < kShotSceneFrames) {
                    // Without narration a motion that fits ends exactly with the scene's standard
                    // length: 12 frames from r = 0 run from 6 to 18.
                    start = kShotSceneFrames - moveFrames;
                    end = kShotSceneFrames;
                } else {
                    // Later or longer motions follow after a pause of 16 frames: with r = 18 and
                    // 12 frames, this one runs from 34 to 46.
                    start = r + 16;
                    end = r + 16 + moveFrames;
                }
                // Both points of the motion use the picture of the record it leads to.
                const ShotPointer shown = pointerOf(mouse);
                TKCursorGroup* group = cursors.addGroup();
                group->addPointWithBitmap(px, py, shown.picture, shown.hotX, shown.hotY, 1.0f,
                                          start);
                group->addPointWithBitmap(mouse.x, mouse.y, shown.picture, shown.hotX, shown.hotY,
                                          1.0f, end);
                group->setClickKind(groupClickKind(mouse.mark));
                group->setWindowRect(mouse.windowRect);
                group->setElementRect(mouse.elementRect);
                group->setElementName(mouse.elementName);
                group->setElementRole(mouse.role);
                group->setElementState(mouse.state);
                // The next motion starts at this position and no earlier than this frame, which
                // joins the motions into one path.
                px = mouse.x;
                py = mouse.y;
                r = end;
                added = true;
            }
            // A scene without any motion still shows a pointer, standing still from frame 1.
            if (!added) {
                if (!found) {
                    standardArrowPointer(pointer.picture, pointer.hotX, pointer.hotY);
                    // The centre is where the hot spot should be, so the picture is moved back by
                    // its offset. A position taken from an earlier record already is the picture's
                    // own and needs no shift.
                    px -= pointer.hotX;
                    py -= pointer.hotY;
                }
                cursors.addGroup()->addPointWithBitmap(px, py, pointer.picture, pointer.hotX,
                                                       pointer.hotY, 1.0f, 1);
            }
        }

        if (narrated) {
            // The last scene has no following full shot, so it runs to the end of the take.
            const int64_t until = next < count ? shots[size_t(next)]->time : endTime;
            const double ms = double(until - shot.time);
            // A gap of 4000 ms gives 120 frames. At least one frame remains when two shots share
            // the same time.
            slide.setLength(std::max(1, int(std::nearbyint(ms * kImportFrameRate / 1000.0))));
        } else if (prefs.autoRecording()) {
            slide.setLength(kShotSceneFrames);
        }
    }

    // Pointer files go only now, because later scenes look back at earlier cursor records and load
    // their pictures again.
    for (const auto& shot : shots)
        if (shot->kind == kShotCursor)
            removeFile(shot->fileName);
    if (cancelled) {
        // The take's sound is kept out of the next take's way.
        for (const fs::path& wav : {microphone, systemSound})
            if (isFile(wav))
                reportKeptSound(sink, keepUnencodedSound(wav));
        // The scenes made before the cancel stay in the project, so observers are told and the
        // project counts as changed although the answer is false.
        notify(&TKProjectObserver::scenesChanged, *this);
        notify(&TKProjectObserver::timingChanged, *this);
        setModified(true);
        return false;
    }

    if (withSound) {
        // The narration takes precedence for both file and name, and a mix of the two sounds keeps
        // the name "Voice Over".
        fs::path wav = narrated ? microphone : systemSound;
        std::string soundName = narrated ? "Voice Over" : "Computer Sound";
        if (narrated && isFile(systemSound)) {
            const fs::path mixed = folder / "recmix.wav";
            std::string error;
            bool mixedOk = false;
            // Mixing ignores both callbacks: it neither moves the bar nor reacts to a cancel.
            sink.runFileWork([&](const std::function<void(int)>&, const std::function<bool()>&) {
                const Status done = mixWavFiles(microphone, systemSound, mixed);
                mixedOk = done.ok();
                error = done.message();
            });
            if (mixedOk) {
                wav = mixed;
            } else {
                // The narration alone becomes the background sound; the
                // system sound is kept for the user.
                sink.addError("Cannot mix the recorded sounds: " + error);
                reportKeptSound(sink, keepUnencodedSound(systemSound));
            }
        }
        const fs::path mp3 = folder / "sound.mp3";
        int result = kConvertCancelled;
        sink.runFileWork(
            [&](const std::function<void(int)>& setBar, const std::function<bool()>& cancelled) {
                result = convertWaveToMp3(wav, mp3, kClipBitrate, true, kClipSampleRate,
                                          [&](int percent, bool& cancel) {
                                              // The converter's own 0 to 100 is squeezed into the
                                              // last tenth: 50 percent shows as 95.
                                              setBar(90 + int(std::nearbyint(percent * 0.1)));
                                              cancel = cancelled();
                                          });
            });
        // The sound's name is set only when the MP3 was written. A failed or cancelled conversion
        // leaves the scenes in place, and the import still succeeds.
        if (result == kConvertOk) {
            m_settings.soundName = soundName;
            removeFile(wav);
        } else {
            const std::string error = conversionError(result, wav);
            if (!error.empty())
                sink.addError(error);
            reportKeptSound(sink, keepUnencodedSound(wav));
        }
    }

    notify(&TKProjectObserver::scenesChanged, *this);
    notify(&TKProjectObserver::timingChanged, *this);
    setModified(true);
    sink.setBar(limit);
    return true;
}

// Height comes before width here, the reverse of the order in importFitScale, so calls are easy to
// get wrong.
bool TKProject::importVideo(const std::string& file, int captureRate, bool withAudio, int height,
                            int width, TKProgressSink* progress) {
    TKProgressSink quiet;
    TKProgressSink& sink = progress ? *progress : quiet;
    const int index = getInsertionIndex();
    std::unique_ptr<TKSlide> slide = newSlide(baseName(file));
    // The parameters hide the project's own width and height, hence the explicit "this".
    slide->setScale(importFitScale(this->width(), this->height(), width, height));

    std::unique_ptr<TKAudio> clip;
    fs::path clipFile;
    // The clip exists before the import because its file name tells the importer where to write
    // the sound; without audio that path stays empty.
    if (withAudio) {
        clip = std::make_unique<TKAudio>(*slide);
        clip->assignNextIndex();
        clip->setUniqueName(lowerAscii(baseName(file)));
        clipFile = clip->getFileName();
    }

    VideoProgress bridge(sink);
    bool videoFailed = false, audioFailed = false;
    importVideoFile(file, slide->frames(), captureRate, withAudio, clipFile.string(), 0, 100,
                    videoFailed, audioFailed, &bridge);
    // The answer is read once, so the clip and the scene are judged by the same state.
    const bool cancelled = sink.cancelled();
    // The store is closed before its file may be deleted below, since some platforms refuse to
    // remove an open file.
    slide->frames().closeDataFile();

    if (clip) {
        // Failed audio alone costs only the clip, and the video is still imported. The duration is
        // read only when nothing else went wrong.
        if (audioFailed || videoFailed || cancelled || !clip->updateDuration()) {
            removeFile(clipFile);
        } else {
            clip->placeAtPlayhead();
            clip->loadSpectrum();
            slide->addAudioClip(std::move(clip));
        }
    }

    if (videoFailed || cancelled) {
        // The attempt's number stays used: only its files go.
        removeFile(slide->frames().dataFilePath());
        // The scene goes after its data file, whose path had to be asked from it first. An empty
        // scene is then added in its place.
        slide.reset();
        addScene();
        return false;
    }

    slide->calcLength();
    insertSlide(std::move(slide), index);
    notify(&TKProjectObserver::scenesChanged, *this);
    notify(&TKProjectObserver::timingChanged, *this);
    setModified(true);
    return true;
}

// Each file reached gets a scene, even one that cannot be read: that scene stays without a picture
// and the user gets an error. A cancel keeps the scenes made so far.
bool TKProject::importImages(const std::vector<std::string>& files, TKProgressSink* progress) {
    TKProgressSink quiet;
    TKProgressSink& sink = progress ? *progress : quiet;
    const int count = int(files.size());
    int index = getInsertionIndex();
    bool cancelled = false;
    for (int i = 0; i < count; ++i) {
        sink.setBar(int(int64_t(i + 1) * 100 / count));
        sink.processMessages();
        if (sink.cancelled()) {
            cancelled = true;
            break;
        }
        const std::string& file = files[size_t(i)];
        TKSlide& slide = *insertSlide(newSlide(baseName(file)), index);
        ++index;

        QImage picture;
        bool imported = loadBitmapFile(file, picture);
        if (imported) {
            // Shrinking changes the picture itself, so the scale below is computed from the size
            // actually stored.
            shrinkBitmapToFit(picture, kImageImportSide, kImageImportSide);
            const fs::path stored =
                fs::path(m_workFolder) / (std::to_string(slide.number()) + ".sc51");
            // The frame store takes its frame from a file, so the picture passes through a
            // temporary one. It is not added when saving failed, and the temporary file is removed
            // either way.
            imported =
                saveCompressedBitmap(picture, stored) && slide.frames().addFrameFromFile(stored, 1);
            removeFile(stored);
            // Closing after each picture keeps a long list from holding many data files open.
            slide.frames().closeDataFile();
        }
        if (imported) {
            slide.setScale(importFitScale(width(), height(), picture.width(), picture.height()));
        } else {
            sink.addError("Cannot import " + fs::path(file).filename().string());
        }
        // Failed pictures are recorded too, because their scenes are in the list and undo has to
        // cover them.
        if (m_undoSlides)
            m_undoSlides->recordInsert(slide, m_slides.indexOf(&slide));
    }
    notify(&TKProjectObserver::scenesChanged, *this);
    notify(&TKProjectObserver::timingChanged, *this);
    setModified(true);
    return !cancelled;
}

} // namespace sc
