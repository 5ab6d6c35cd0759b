// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/narration.h"

#include "common/job.h"
#include "common/wav_mp4_utils.h"
#include "model/audio_clip.h"
#include "model/audio_event.h"
#include "model/media_name.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "platform/audio_capture.h"
#include "recording/sound_recorder.h"
#include "recording/take_clock.h"
#include "recording/wave_to_mp3.h"
#include "timeline/preview_playback.h"
#include "timeline/timeline.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

// Records the microphone over the timeline and turns the recording into an audio clip. start()
// runs a recorder and a frame clock from one time origin, stop() ends both and hands the WAV file
// to an encoding job, and encodingDone() lets addNarrationClip() put the MP3 on the scene or the
// edited event. The state goes from Idle to Recording to Encoding and back, and a new start is
// refused until it is Idle again. m_run numbers the runs, so that a queued end of an older run is
// ignored. The device returned here is one shared object that must be filled in before recording
// can start.
TKNarrationDevice& narrationDevice() {
    static TKNarrationDevice device;
    return device;
}

namespace {

// The clip's frames: the sound's length as every end frame counts it.
int32_t soundFrames(uint32_t durationMs) {
    // Part frames are dropped: 1,050 ms is 31.5 frames and gives 31, while 33 ms gives 0, which
    // takeSound() refuses.
    return int32_t(std::trunc(double(durationMs) / 1000.0 * 30.0));
}

// Fills the fresh clip from the MP3 and moves the sound into its file.
Status takeSound(TKAudioClip& clip, const fs::path& mp3, int32_t start) {
    // The clip is not yet part of the scene here, so a failure has only the file to put back. Once
    // the MP3 has been moved, each error path tries to move it back to its old place, where the
    // caller still expects it.
    clip.assignNextIndex();
    clip.setUniqueName(kNarrationClipName);
    const fs::path target = clip.getFileName();
    if (target.empty())
        return {ErrorKind::Missing, "The scene has no working folder."};
    std::error_code ec;
    // An existing file is refused rather than replaced, since it may be the sound of another clip.
    if (fs::exists(target, ec))
        return {ErrorKind::Io, "The clip's file " + target.filename().string() + " exists."};
    if (Status moved = moveFile(mp3, target); !moved)
        return moved;
    if (Status read = clip.updateDuration(); !read) {
        (void)moveFile(target, mp3);
        return read;
    }
    const int32_t frames = soundFrames(clip.duration());
    if (frames < 1) {
        (void)moveFile(target, mp3);
        return {ErrorKind::Failed, "The narration is too short."};
    }
    // The end frame is inclusive: 2,000 ms placed at frame 90 is 60 frames and covers 90 to 149. A
    // sound of one frame starts and ends on the same frame.
    clip.setFrames(start, start + frames - 1);
    clip.loadSpectrum();
    clip.setSelected(true);
    return {};
}

} // namespace

// The clip is filled while a local pointer owns it and joins the scene only after takeSound()
// succeeds, so an error simply drops it. The raw pointer that is returned stays valid after the
// move, because moving a unique_ptr does not move the object. The scene or the event owns the clip
// from then on.
Result<TKAudioClip*> addNarrationClip(TKSlide& slide, const fs::path& mp3, int32_t start) {
    TKAudioClip* added = nullptr;
    if (slide.isEditingEvent()) {
        TKBase& owner = *slide.eventOwner();
        const int e = slide.eventKind();
        auto clip = std::make_unique<TKAudioEvent>(owner, e);
        if (Status taken = takeSound(*clip, mp3, start); !taken)
            return taken.error();
        added = clip.get();
        owner.event(e).audioClips.push_back(std::move(clip));
    } else {
        auto clip = std::make_unique<TKAudio>(slide);
        if (Status taken = takeSound(*clip, mp3, start); !taken)
            return taken.error();
        added = clip.get();
        slide.addAudioClip(std::move(clip));
    }
    // The event's or the scene's length grows to the clip.
    slide.updateLength();
    // Sent after the length has been updated, so that listeners see the new length together with
    // the new clip.
    slide.notifyTimelineChanged();
    return added;
}

// ---- Narration -----------------------------------------------------------------------------

TKNarration::TKNarration(TKTimeline& timeline, QObject* parent)
    : QObject(parent), m_timeline(timeline), m_period(kPreviewFramePeriod),
      m_encoder([](const fs::path& wav, const fs::path& mp3) {
          return convertWaveToMp3(wav, mp3, kClipBitrate, true, kClipSampleRate);
      }) {}

// Ends whatever is still going on without starting an encoding; the WAV file of an unfinished
// recording stays on the disk. The timeline is used here, so it must outlive this object.
TKNarration::~TKNarration() {
    ++m_run;
    if (m_recorder)
        (void)m_recorder->stop();
    endClock();
    if (m_job) {
        // The work only touches files; its result has no one to go to.
        m_job->cancel();
        m_job.reset();
    }
    if (m_timeline.narrating())
        m_timeline.setNarrating(false);
}

bool TKNarration::deviceAvailable() {
    const TKNarrationDevice& device = narrationDevice();
    // An unset `available` must not be called, since an empty std::function throws; the order of
    // the tests prevents that.
    return device.capture && (!device.available || device.available());
}

// Leaves m_state alone. The signal is sent all the same, so that listeners fetch the new error().
void TKNarration::fail(const QString& error) {
    m_error = error;
    emit stateChanged();
}

// Everything that can refuse comes before the first change to the timeline, so a failed start
// leaves the playhead, the scroll position and the narrating flag as they were.
bool TKNarration::start() {
    TKTimeline& t = m_timeline;
    if (!deviceAvailable()) {
        fail(tr("There is no sound input device."));
        return false;
    }
    // The test of m_state covers the encoding phase, when the timeline's narrating flag is already
    // off. This refusal sets no error.
    if (!t.active() || t.narrating() || t.playing() || m_state != State::Idle)
        return false;
    TKSlide* slide = t.host().boundScene();
    const fs::path folder = slide ? slide->workingFolder() : fs::path();
    if (folder.empty()) {
        fail(tr("The scene has no working folder."));
        return false;
    }
    m_error.clear();
    m_lastClip = nullptr;
    // The scene and the event owner are kept only to be compared in encodingDone(). They are not
    // dereferenced there, as the timeline may have moved on to another scene by then.
    m_slide = slide;
    m_eventOwner = slide->isEditingEvent() ? slide->eventOwner() : nullptr;
    m_eventKind = slide->isEditingEvent() ? slide->eventKind() : 0;
    // A negative selection start means that there is no time selection.
    m_startFrame = t.getSelStart() >= 0 ? t.getSelStart() : t.getPlayhead();

    m_wave = folder / kNarrationWaveName;
    std::error_code ec;
    fs::remove(m_wave, ec);
    const TKNarrationDevice& device = narrationDevice();
    m_recorder = std::make_unique<TMFAudioRecorder>(device.capture);
    m_recorder->setParams(kSoundModeMicrophone, kClipSampleRate, m_wave);
    m_recorder->setInputName(device.inputName ? device.inputName() : std::string());
    QPointer<TKNarration> self(this);
    m_recorder->setOnLevel([self](int level, int positionMs) {
        // Levels come on the capture's thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, level, positionMs] {
                // A level queued just before stop() can arrive after it; the state test drops it.
                if (self && self->m_state == State::Recording)
                    emit self->levelChanged(level, positionMs);
            },
            Qt::QueuedConnection);
    });
    // The clock starts once the capture runs, so that the sound the server
    // delivered before is left out and sample 0 is the start frame's.
    m_takeClock = std::make_shared<TakeClock>();
    // The take clock is handed over before it has been started. On failure both objects are
    // released and the state is still Idle, so start() can be tried again.
    if (Status started = m_recorder->start(m_takeClock); !started) {
        const QString why = QString::fromStdString(started.message());
        m_recorder.reset();
        m_takeClock.reset();
        fail(tr("The narration cannot be recorded: %1").arg(why));
        return false;
    }

    int32_t endFrame = t.sceneLength() + 1;
    // A time selection sets both ends of the run: with 60 to 149 selected, the playhead goes to 60
    // and the clock ends at 149.
    if (t.getSelStart() >= 0) {
        t.setPlayhead(t.getSelStart());
        endFrame = t.getSelEnd();
    }
    // Puts the playhead a third of the way into the view: at frame 300 with 90 visible frames the
    // view starts at 270. The playhead must already be in its final place.
    if (!t.isPlayheadVisible())
        t.setScrollPos(t.getPlayhead() - t.getVisibleFrameCount() / 3);
    t.setNarrating(true);
    m_state = State::Recording;
    t.host().setCanvasOverlayAlpha(255);
    if (t.events().onPreviewBegin)
        t.events().onPreviewBegin();

    m_originUs = monotonicUs();
    m_takeClock->start(m_originUs);
    m_clock = std::make_unique<TTimelineVideoPlayThread>(t.getPlayhead(), endFrame, m_period);
    // Has to come before the clock's start(), because its run() reads the requested start once.
    // Time lost while the thread comes up then counts as elapsed: at a 33 ms period, a thread that
    // is 100 ms late begins with offset 3 instead of 0.
    m_clock->setStartTimeUs(m_originUs);
    connect(m_clock.get(), &TTimelineVideoPlayThread::frameDue, this, &TKNarration::syncPlayhead,
            Qt::QueuedConnection);
    const uint64_t run = ++m_run;
    connect(
        m_clock.get(), &TTimelineVideoPlayThread::runEnded, this,
        [this, run](int) {
            if (run == m_run)
                stop();
        },
        Qt::QueuedConnection);
    m_clock->start();
    t.updateToolbar();
    emit stateChanged();
    return true;
}

void TKNarration::spacePressed() {
    // Only asks the clock to finish. The recording ends when the clock's queued runEnded reaches
    // stop().
    if (m_clock)
        m_clock->requestStop();
}

// Runs from a queued signal, so it can still arrive after stop() has removed the clock.
// takeFrame() gives the newest frame, so a busy UI skips frames instead of falling behind.
void TKNarration::syncPlayhead() {
    if (!m_clock || m_state != State::Recording)
        return;
    TKTimeline& t = m_timeline;
    const int32_t frame = m_clock->takeFrame();
    t.beginUpdate();
    t.setPlayhead(frame);
    const int32_t z = std::max(t.zoom(), 1);
    // Scrolls by a whole view once the playhead leaves it on the right: 900 pixels at zoom 3 show
    // 300 frames, so from position 0 the view jumps to 300 when the playhead gets there.
    if (t.getPlayhead() >= t.scrollPos() + t.bodyWidth() / z)
        t.setScrollPos(t.scrollPos() + t.bodyWidth() / z);
    t.endUpdate();
}

// The thread is joined before its object is destroyed. Having no clock is fine, so this can follow
// a run that has already been cleaned up.
void TKNarration::endClock() {
    if (!m_clock)
        return;
    m_clock->requestInterruption();
    m_clock->join();
    m_clock.reset();
}

void TKNarration::stop() {
    if (m_state != State::Recording)
        return;
    TKTimeline& t = m_timeline;
    ++m_run;
    // The recorder is stopped before the job is made, so that the encoder does not read a file
    // still being written. The result and its message are copied because the recorder is destroyed
    // next.
    const Status stopped = m_recorder->stop();
    const bool written = stopped.ok();
    const std::string recordError = stopped.message();
    m_recorder.reset();
    m_takeClock.reset();
    endClock();
    t.setNarrating(false);
    t.host().setCanvasOverlayAlpha(200);
    if (t.events().onPreviewEnd)
        t.events().onPreviewEnd();
    t.beginUpdate();
    t.setPlayhead(m_startFrame);
    t.endUpdate();
    m_state = State::Encoding;
    emit stateChanged();

    const fs::path wav = m_wave;
    m_encoded = fs::path(wav).replace_filename("narration_encoded.mp3");
    const fs::path mp3 = m_encoded;
    const TKNarrationEncoder encoder = m_encoder;
    // The job works on copies and does not capture this object, so its work does not depend on the
    // members staying as they are.
    m_job = std::make_unique<TKJob>([wav, mp3, written, recordError, encoder](TKJobReport& report) {
        report.addTask("Encoding...");
        // A failed recording is also reported through the job, so that encodingDone() is the
        // single way back to Idle and to finished().
        if (!written) {
            report.addError(recordError.empty() ? "The narration could not be written."
                                                : recordError);
            return false;
        }
        std::error_code ec;
        fs::remove(mp3, ec);
        const int code = encoder(wav, mp3);
        if (code != kConvertOk) {
            fs::remove(mp3, ec);
            report.addError("The narration could not be encoded as MP3 (error " +
                            std::to_string(code) + "); the recording is kept in " + wav.string() +
                            ".");
            return false;
        }
        // An MP3 that cannot be measured or has no length is rejected here, before a clip is made
        // from it. The WAV file is left in place on each failure.
        const Result<int64_t> ms = getMP3Duration(mp3);
        if (!ms || *ms <= 0) {
            fs::remove(mp3, ec);
            report.addError("The encoded narration cannot be read; the recording is kept in " +
                            wav.string() + ".");
            return false;
        }
        return true;
    });
    // Connected before the start, so that a job that ends quickly is not missed.
    connect(m_job.get(), &TKJob::done, this, &TKNarration::encodingDone);
    m_job->start();
}

// The job is the sender of the signal being handled, so it is released and deleted later rather
// than destroyed on the spot. Its error text has to be read first.
void TKNarration::encodingDone(bool ok) {
    QString error = m_job ? QString::fromStdString(m_job->error()) : QString();
    if (m_job)
        m_job.release()->deleteLater();
    TKTimeline& t = m_timeline;
    if (ok) {
        // The clip goes to the level the narration was spoken over, when the
        // timeline still shows it.
        TKSlide* slide = t.host().boundScene();
        const bool sameLevel =
            slide == m_slide && slide &&
            (slide->isEditingEvent() ? slide->eventOwner() : nullptr) == m_eventOwner &&
            (slide->isEditingEvent() ? slide->eventKind() : 0) == m_eventKind;
        if (!sameLevel) {
            ok = false;
            error = tr("The narration was not added: the timeline shows another scene now. "
                       "The recording is kept in %1.")
                        .arg(QString::fromStdString(m_wave.string()));
        } else {
            // takeSound() selects the new clip; clearing the old selection first leaves it as the
            // only one selected.
            t.clearSelection();
            Result<TKAudioClip*> clip = addNarrationClip(*slide, m_encoded, m_startFrame);
            if (clip) {
                m_lastClip = *clip;
            } else {
                ok = false;
                error = tr("The narration was not added: %1")
                            .arg(QString::fromStdString(clip.message()));
            }
        }
    }
    std::error_code ec;
    // On success the MP3 has already been moved to the clip's own file. After an error it is back
    // under this name, or was never moved, and is deleted, while the WAV file remains.
    if (!ok)
        fs::remove(m_encoded, ec);
    m_error = ok ? QString() : error;
    // Set before the signals below, so that their receivers already find the narration idle.
    m_state = State::Idle;
    t.beginUpdate();
    t.setPlayhead(m_startFrame);
    t.resolveRowOverlaps(false);
    t.updateObjectRowCount();
    t.updateHorzScrollBar();
    t.clearSnapshot();
    t.endUpdate();
    if (ok && t.events().onSelectionChange)
        t.events().onSelectionChange();
    if (ok)
        t.host().projectModified();
    t.updateToolbar();
    if (t.view())
        t.view()->sidePanelChanged();
    emit stateChanged();
    emit finished(ok, m_error);
}

} // namespace sc
