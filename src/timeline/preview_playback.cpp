// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/preview_playback.h"

#include "common/text_utils.h"
#include "model/audio_clip.h"
#include "model/object_base.h"
#include "model/object_speech.h"
#include "model/slide.h"
#include "timeline/clip_mixer.h"
#include "timeline/timeline.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace sc {

namespace {

using Clock = std::chrono::steady_clock;

// Plays the timeline: a frame clock thread publishes the frame that is due, an audio thread opens
// clips as they come near and times them on the mixer, and TKPreviewPlayback starts and ends both
// and moves the playhead. Both threads count frames from one agreed start time with the same
// formula. When a speech outlasts its object, the audio thread asks the clock for a hold, and each
// thread adds the held frames to its own count so that they stay in step. Signals from the clock
// reach the playback object through queued connections, so its handlers check that the run they
// belong to is still current.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Frames since the start at the period, less the frames held; rounded half
// to even.
int32_t offsetAt(Clock::time_point start, float period, int32_t held) {
    // At a 33 ms period, 330 ms after the start is offset 10, or 6 once 4 frames have been held.
    // The result is negative while the start still lies ahead, so callers must skip values below
    // 0.
    return int32_t(std::nearbyint(millisecondsSince(start) / period - held));
}

// Microseconds on the steady clock, the scale on which the mixer's start times are given.
int64_t steadyUs(Clock::time_point t = Clock::now()) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// How far ahead of its frame a primed clip is handed to the mixer: longer
// than the sound output's queue.
constexpr int64_t kScheduleAheadUs = 300'000;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool noTransition(const std::string& name) {
    // An empty name and the "none" name in any ASCII letter case both count as no transition.
    return name.empty() || lowerAscii(name) == kTransitionNone;
}

// Any kind other than balloon and note gets 't', so callers must let only speech kinds through.
char speechLetter(uint8_t kind) {
    return kind == kKindBalloon ? 'b' : kind == kKindNote ? 'n' : 't';
}

} // namespace

// Builds the list of sounds for one run from the timeline's rows and the character's speeches.
// Files are not checked for existence here: a player whose file cannot be opened stays silent.
std::vector<TKPreviewClip> collectPreviewClips(const TKTimeline& timeline) {
    std::vector<TKPreviewClip> clips;
    for (const TObjectData& data : timeline.readItems()) {
        if (data.skip)
            continue;
        if (data.kind == kKindBalloon || data.kind == kKindNote || data.kind == kKindText) {
            const TKBase* object = timelineObject(data);
            const auto* speech = dynamic_cast<const TKSpeechObject*>(object);
            // The row's object can be null. The cast to a speech object then gives null too, but
            // scene() must not be called on it.
            const auto* slide = object ? dynamic_cast<const TKSlide*>(&object->scene()) : nullptr;
            if (!speech || !speech->hasSpeech() || !slide)
                continue;
            TKPreviewClip clip;
            clip.start = data.startFrame;
            // Speech is confined to the time between the transitions: an object from 100 to 200
            // with 15 frames in and 10 out gives a clip from 115 to 190.
            if (!noTransition(data.inTransition))
                clip.start += object->transition(kTransitionIn).duration;
            clip.end = data.endFrame;
            if (!noTransition(data.outTransition))
                clip.end -= object->transition(kTransitionOut).duration;
            // The name is the scene's number, the kind's letter and the object's number: note 2 of
            // scene 3 is 3n2.mp3.
            clip.file = slide->workingFolder() /
                        (std::to_string(slide->number()) + speechLetter(data.kind) +
                         std::to_string(object->number()) + ".mp3");
            clip.speech = true;
            clip.pauseFrame = speech->getPauseFrame();
            clip.speechFrames = speech->getSpeechFrameCount();
            clips.push_back(std::move(clip));
        } else if (data.kind == kTimelineKindSceneClip || data.kind == kTimelineKindEventClip) {
            if (const TKAudioClip* audio = timelineClip(data))
                clips.push_back({data.startFrame, data.endFrame, audio->getFileName()});
        }
    }
    if (const TKTimelineCharacter* character = timeline.character();
        character && character->isShown())
        for (const auto& speech : character->speechClips())
            clips.push_back({speech.startFrame, speech.endFrame, speech.file});
    return clips;
}

// ---- Frame clock --------------------------------------------------------------------------

TTimelineVideoPlayThread::TTimelineVideoPlayThread(int32_t startFrame, int32_t endFrame,
                                                   float framePeriod, QObject* parent)
    : TKPreviewThread(parent), m_startFrame(startFrame), m_endFrame(endFrame),
      m_period(framePeriod) {}

// Called from the audio thread; run() picks the hold up on its next pass.
void TTimelineVideoPlayThread::requestHold(int32_t frame, int32_t frames) {
    std::lock_guard lock(m_holdMutex);
    m_holds.emplace_back(frame, frames);
}

int32_t TTimelineVideoPlayThread::takeFrame() {
    // The flag is cleared before the frame is read. A frame published in between then sends a new
    // signal; in the opposite order it could go unseen until the next one.
    m_pending = false;
    return m_latest.load();
}

// At most one signal is outstanding: if frames 10, 11 and 12 are published before the UI gets
// round to it, there is one frameDue and takeFrame() returns 12. The frame must be stored before
// the flag is set.
void TTimelineVideoPlayThread::publish(int32_t frame) {
    m_latest = frame;
    if (!m_pending.exchange(true))
        emit frameDue();
}

// Sleeps in naps of at most 33 ms, so that an interruption is noticed soon; false means that it
// was interrupted. Zero or fewer frames return true at once.
bool TTimelineVideoPlayThread::sleepFrames(int32_t frames) {
    const auto until = Clock::now() + std::chrono::milliseconds(
                                          int64_t(std::nearbyint(frames * double(m_period))));
    while (Clock::now() < until) {
        if (isInterruptionRequested())
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(33)));
    }
    return true;
}

// Polls about every millisecond and derives the frame from the elapsed time rather than counting
// ticks, so a late wake-up skips frames but adds no drift. An interruption seen by the loop or
// during a hold ends the run without runEnded; reaching the end frame or a requested stop emits
// it.
void TTimelineVideoPlayThread::run() {
    std::lock_guard running(m_running);
    const int64_t requested = m_requestedStartUs.load();
    const Clock::time_point start =
        requested >= 0 ? Clock::time_point(std::chrono::microseconds(requested)) : Clock::now();
    // Published for the audio thread, which waits for a value of 0 or more when it follows this
    // clock.
    m_startTimeUs = steadyUs(start);
    int32_t last = -1;
    int32_t offset = 0;
    while (!isInterruptionRequested()) {
        std::vector<std::pair<int32_t, int32_t>> holds;
        {
            std::lock_guard lock(m_holdMutex);
            // The list is swapped out so that the lock is not kept during the holds, which would
            // block requestHold() for their whole length.
            holds.swap(m_holds);
        }
        for (const auto& [frame, frames] : holds) {
            // A hold stands on the frame after the one it is registered for: with start 10 and a
            // hold at 50, the offset is 41 and frame 51 stays up.
            offset = frame - m_startFrame + 1;
            publish(m_startFrame + offset);
            // The held frames are taken off the elapsed time, so that after the sleep the count
            // goes on from about where it stopped instead of jumping ahead.
            m_heldFrames += frames;
            if (!sleepFrames(frames))
                return;
        }
        offset = offsetAt(start, m_period, m_heldFrames);
        // Several passes fall within one frame; only a higher offset is published.
        if (offset >= 0 && offset > last) {
            publish(m_startFrame + offset);
            last = offset;
        }
        sleepMs(1);
        if (m_startFrame + offset >= m_endFrame || m_stopRequested) {
            // Reports the planned end even when a stop was requested earlier, so both cases look
            // the same to the receiver.
            emit runEnded(m_endFrame);
            return;
        }
    }
}

// ---- Audio thread -------------------------------------------------------------------------

TTimelineAudioPlayThread::TTimelineAudioPlayThread(TKClipMixer& mixer,
                                                   TTimelineVideoPlayThread* clock,
                                                   int32_t startFrame, int32_t endFrame,
                                                   std::vector<TKPreviewClip> clips,
                                                   float framePeriod, QObject* parent)
    : TKPreviewThread(parent), m_mixer(mixer), m_clock(clock), m_startFrame(startFrame),
      m_endFrame(endFrame), m_clips(std::move(clips)), m_period(framePeriod) {}

bool TTimelineAudioPlayThread::waitReady(int milliseconds) {
    // run() releases the semaphore once, so one wait per run can succeed. False means that the
    // time ran out.
    return m_ready.tryAcquire(1, milliseconds);
}

std::vector<std::filesystem::path> TTimelineAudioPlayThread::openedFiles() const {
    std::lock_guard lock(m_openedMutex);
    return m_opened;
}

// Opens the clips due at the start frame, fixes the start time, releases the waiting caller and
// then works frame by frame: at most one hold, then the start of primed clips, then the opening of
// the next ones. The players are made, driven and destroyed on this thread, as TMCIMP3 is used by
// one thread at a time.
void TTimelineAudioPlayThread::run() {
    std::lock_guard running(m_running);
    std::vector<std::unique_ptr<TMCIMP3>> players;
    // Holds in the order the speeches registered them: frame and frames.
    std::vector<std::pair<int32_t, int32_t>> holds;
    int32_t offset = 0;
    std::map<TMCIMP3*, int64_t> scheduled; // player -> when it is heard
    std::vector<TMCIMP3*> atStart;         // due at once, before the start is known
    int64_t startUs = -1;
    // When a frame is shown: its offset from the start frame plus the frames
    // held so far, at the period.
    auto frameTimeUs = [&](int32_t frame) {
        // With start frame 10, a 33 ms period and 5 held frames, frame 40 is due (30 + 5) * 33 ms
        // = 1,155 ms after the start. Valid only once startUs is set.
        return startUs + int64_t(std::nearbyint((frame - m_startFrame + m_heldFrames) *
                                                double(m_period) * 1000));
    };

    // Opens each clip whose time is near or running at the current offset. It is called before the
    // start time is known and again for every new frame.
    auto collect = [&] {
        const int32_t c = m_startFrame + offset;
        for (const TKPreviewClip& clip : m_clips) {
            // The window begins kPreviewLeadFrames before the clip, which leaves time to load it,
            // and ends before the clip's end frame.
            if (c < clip.start - kPreviewLeadFrames || c >= clip.end)
                continue;
            // One player per file for the whole run. Finished players stay in the list, which
            // keeps their clips from being opened again.
            const bool open = std::any_of(players.begin(), players.end(), [&](const auto& p) {
                return p->fileName() == clip.file;
            });
            if (open)
                continue;
            auto player = std::make_unique<TMCIMP3>(m_mixer, clip.file);
            if (c < clip.start) {
                // A nonzero startFrame marks the player as primed and still to be started by the
                // main loop.
                player->startFrame = clip.start;
                player->prime();
            } else {
                // Joining a clip midway skips what has already gone by: at frame 75 a clip from 30
                // is 45 frames in, or 1,500 ms. The position uses 30 frames per second whatever
                // the preview's period is, because it is a place in the sound.
                if (clip.start < c)
                    player->seek(int64_t(std::nearbyint((c - clip.start) * 1000.0 / 30)));
                // Heard with frame c; before the run's start is fixed, with
                // its first frame.
                if (startUs < 0)
                    atStart.push_back(player.get());
                else
                    player->playAt(frameTimeUs(c));
            }
            // The hold lasts as long as the speech runs past its clip: a 90-frame speech in a clip
            // from 100 to 160 needs 90 + 100 - 160 = 30 frames. A result of 0 or less is skipped
            // by the main loop. Speeches that pause at the same frame add up to one longer hold.
            if (clip.speech && clip.pauseFrame < clip.start + clip.speechFrames) {
                const int32_t frames = clip.speechFrames + clip.start - clip.end;
                auto same = std::find_if(holds.begin(), holds.end(),
                                         [&](const auto& h) { return h.first == clip.pauseFrame; });
                if (same != holds.end())
                    same->second += frames;
                else
                    holds.emplace_back(clip.pauseFrame, frames);
                // Exempts this player from the pause during holds, since its speech is what the
                // picture waits for.
                player->holdOwner = 1;
            }
            {
                std::lock_guard lock(m_openedMutex);
                m_opened.push_back(clip.file);
            }
            players.push_back(std::move(player));
            sleepMs(1);
        }
        sleepMs(1);
    };

    // Done before the start time is fixed, so that the time spent opening files does not count as
    // playing time.
    collect();
    // The run starts when what the mixer takes next is heard, so that the
    // clips due at once sound with the first frame; the frame clock of a
    // Play run starts then too. A clock that already runs (PlayPreview)
    // keeps its own start.
    Clock::time_point start;
    if (m_followClock && m_clock) {
        while (m_clock->startTimeUs() < 0 && !isInterruptionRequested())
            sleepMs(1);
        // The clock's start is still -1 when the wait was interrupted; the floor of 0 keeps the
        // value valid until the loop below sees the interruption.
        start = Clock::time_point(
            std::chrono::microseconds(std::max<int64_t>(m_clock->startTimeUs(), 0)));
    } else {
        // With 200 ms queued in the output, the start lies 200 ms ahead. Offsets are negative
        // until then and the loop only waits.
        start = Clock::now() + std::chrono::microseconds(m_mixer.leadUs());
    }
    startUs = steadyUs(start);
    m_startTimeUs = startUs;
    for (TMCIMP3* p : atStart)
        p->playAt(startUs);
    // Comes after m_startTimeUs is set, because the waiting caller passes that time on to the
    // frame clock.
    m_ready.release();
    sleepMs(1);
    int32_t last = -1;
    while (!isInterruptionRequested()) {
        offset = offsetAt(start, m_period, m_heldFrames);
        if (offset >= 0 && offset > last) {
            const int32_t current = m_startFrame + offset;
            for (auto& [frame, frames] : holds) {
                // A hold that is done has its frames set to 0, so it is not taken again.
                if (frames <= 0 || current < frame)
                    continue;
                // The clock is told before this thread begins its own wait, so that picture and
                // sound stop at nearly the same moment.
                if (m_clock)
                    m_clock->requestHold(frame, frames);
                std::vector<TMCIMP3*> paused;
                std::vector<TMCIMP3*> late; // started ahead, not yet begun
                for (const auto& p : players) {
                    // waiting() is needed as well, because players stay in `scheduled` after they
                    // have begun to sound. One that has not begun needs a new start time after the
                    // hold, not just a resume.
                    if (scheduled.count(p.get()) && p->waiting()) {
                        p->pause();
                        // Primed players are already paused and are left out; their start time is
                        // worked out later, with the held frames included.
                        late.push_back(p.get());
                    } else if (p->playing() && !p->paused() && !p->primed() && !p->holdOwner) {
                        p->pause();
                        paused.push_back(p.get());
                    }
                }
                const auto until =
                    Clock::now() +
                    std::chrono::milliseconds(int64_t(std::nearbyint(frames * double(m_period))));
                while (Clock::now() < until && !isInterruptionRequested())
                    std::this_thread::sleep_for(std::min(
                        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()),
                        std::chrono::milliseconds(33)));
                for (TMCIMP3* p : paused)
                    p->play();
                // Must be raised before frameTimeUs() is used again, or the clips still to come
                // would start too early by the length of the hold.
                m_heldFrames += frames;
                for (TMCIMP3* p : late) {
                    int64_t& due = scheduled[p];
                    // Moves the planned start by the hold's length: 30 frames at 33 ms add 990,000
                    // microseconds.
                    due += int64_t(std::nearbyint(frames * double(m_period) * 1000));
                    p->playAt(due);
                }
                frames = 0;
                // Another hold that is already due waits for the next new frame.
                break; // one hold per pass
            }
            // Primed clips are started a little ahead of their frame, timed
            // so that their first sample is heard on it: the output's queue
            // would otherwise make them late by its length.
            const int64_t nowUs = steadyUs();
            for (const auto& p : players)
                if (p->startFrame > 0) {
                    const int64_t due = frameTimeUs(p->startFrame);
                    // Either the frame has been reached or its sound is due within 300 ms, about 9
                    // frames at a 33 ms period. The first test catches clips that were opened too
                    // late to be timed ahead.
                    if (current >= p->startFrame || due - nowUs <= kScheduleAheadUs) {
                        sleepMs(1);
                        p->playAt(due);
                        scheduled[p.get()] = due;
                        // Cleared so that the clip is started once.
                        p->startFrame = 0;
                    }
                }
            collect();
            last = offset;
        }
        if (m_startFrame + offset >= m_endFrame)
            break;
        sleepMs(1);
    }
    // The players hold voices of the mixer and are destroyed here, before the thread ends.
    // endThreads() joins the thread before it stops the mixer.
    for (const auto& p : players)
        p->stop();
    players.clear();
}

// ---- Playback ---------------------------------------------------------------------------

TKPreviewPlayback::TKPreviewPlayback(TKTimeline& timeline, QObject* parent)
    : QObject(parent), m_timeline(timeline) {}

TKPreviewPlayback::~TKPreviewPlayback() {
    endThreads();
}

// Destroys the previous mixer. A running audio thread keeps a reference to it, so this must be
// called between runs.
void TKPreviewPlayback::setMixer(std::unique_ptr<TKClipMixer> mixer) {
    m_mixer = std::move(mixer);
}

// A Play run starts the audio thread first and gives its start time to the frame clock, so that
// picture and sound begin together. A preview run starts the clock first and the audio follows it.
// The playhead must already be at the first frame.
void TKPreviewPlayback::startThreads(int32_t endFrame, bool preview) {
    TKTimeline& t = m_timeline;
    m_previewRun = preview;
    if (!t.isPlayheadVisible())
        t.setScrollPos(t.getPlayhead() - t.getVisibleFrameCount() / 3);
    m_clock = std::make_unique<TTimelineVideoPlayThread>(t.getPlayhead(), endFrame, m_period);
    connect(m_clock.get(), &TTimelineVideoPlayThread::frameDue, this,
            &TKPreviewPlayback::syncPlayhead, Qt::QueuedConnection);
    // The end of a run that was stopped meanwhile must not end the next one.
    const uint64_t run = ++m_run;
    connect(
        m_clock.get(), &TTimelineVideoPlayThread::runEnded, this,
        [this, run](int end) {
            if (run == m_run)
                onRunEnded(end);
        },
        Qt::QueuedConnection);
    if (t.host().hearAudio()) {
        if (!m_mixer)
            m_mixer = std::make_unique<TKClipMixer>();
        // The result is not checked: the frame clock runs even when the output refuses to start.
        m_mixer->start();
        // The clips are collected once, here, so edits made during the run are not heard until the
        // next one.
        m_audio = std::make_unique<TTimelineAudioPlayThread>(
            *m_mixer, m_clock.get(), t.getPlayhead(), endFrame, collectPreviewClips(t), m_period);
    }
    if (preview) {
        m_clock->start();
        if (m_audio) {
            // Has to be set before the thread starts, as run() decides by it which start time to
            // use.
            m_audio->followClockStart();
            m_audio->start();
            m_audio->waitReady(4000);
        }
    } else {
        if (m_audio) {
            m_audio->start();
            // Playback starts anyway when the audio thread is late.
            if (m_audio->waitReady(4000))
                m_clock->setStartTimeUs(m_audio->startTimeUs());
        }
        m_clock->start();
        sleepMs(1);
    }
}

// The audio thread keeps a plain pointer to the clock, so both threads are joined before either
// object is destroyed. Raising m_run makes a runEnded that is still queued count as stale.
void TKPreviewPlayback::endThreads() {
    ++m_run;
    for (TKPreviewThread* thread : {static_cast<TKPreviewThread*>(m_clock.get()),
                                    static_cast<TKPreviewThread*>(m_audio.get())})
        if (thread) {
            thread->requestInterruption();
            thread->join();
        }
    m_audio.reset();
    m_clock.reset();
    if (m_mixer)
        m_mixer->stop();
}

// An endFrame below 1 means the end of the scene. A time selection overrides both the playhead and
// the given end.
void TKPreviewPlayback::play(int32_t endFrame) {
    TKTimeline& t = m_timeline;
    if (!t.active() || t.playing())
        return;
    t.setPlaying(true);
    t.updateToolbar();
    t.host().setCanvasOverlayAlpha(255);
    if (endFrame < 1)
        endFrame = t.sceneLength() + 1;
    if (t.getSelStart() >= 0) {
        t.setPlayhead(t.getSelStart());
        endFrame = t.getSelEnd();
    }
    if (t.events().onPreviewBegin)
        t.events().onPreviewBegin();
    startThreads(endFrame, false);
}

void TKPreviewPlayback::stop() {
    TKTimeline& t = m_timeline;
    if (!t.playing())
        return;
    // Cleared before the threads end, so that a frame signal still in the queue no longer moves
    // the playhead.
    t.setPlaying(false);
    endThreads();
    t.updateToolbar();
    t.host().setCanvasOverlayAlpha(200);
    t.refresh();
    if (t.events().onPreviewEnd)
        t.events().onPreviewEnd();
}

// Unlike play(), this ignores the time selection and leaves the toolbar, the overlay and the
// preview events alone. The caller places the playhead beforehand and gives the end.
void TKPreviewPlayback::playPreview(int32_t endFrame, std::function<void()> onDone) {
    TKTimeline& t = m_timeline;
    if (t.playing())
        return;
    t.setPlaying(true);
    m_onDone = std::move(onDone);
    startThreads(endFrame, true);
}

void TKPreviewPlayback::stopPreview() {
    TKTimeline& t = m_timeline;
    if (!t.playing())
        return;
    t.setPlaying(false);
    // Dropped so that a cancelled preview does not report itself as done.
    m_onDone = nullptr;
    // Read before endThreads() destroys the clock. The playhead goes back to where the preview
    // began, whereas stop() leaves it where it is.
    const int32_t back = m_clock ? m_clock->startFrame() : t.getPlayhead();
    endThreads();
    t.setPlayhead(back);
    t.refresh();
}

// Plays the first selected row that is not skipped, in the order of the timeline's items. A time
// selection still takes precedence inside play().
void TKPreviewPlayback::playSelectedObject() {
    for (const TObjectData& data : m_timeline.readItems())
        if (!data.skip && data.selected) {
            m_timeline.setPlayhead(data.startFrame);
            play(data.endFrame);
            return;
        }
}

void TKPreviewPlayback::spacePressed() {
    // The run ends later, when the clock notices the request and its runEnded arrives.
    if (m_clock)
        m_clock->requestStop();
}

void TKPreviewPlayback::syncPlayhead() {
    if (!m_clock || !m_timeline.playing())
        return;
    TKTimeline& t = m_timeline;
    const int32_t frame = m_clock->takeFrame();
    t.beginUpdate();
    t.setPlayhead(frame);
    const int32_t z = t.zoom();
    // At zoom 1 the view creeps along by one frame per update once the playhead is a third of the
    // way in, at frame 300 of a 900-pixel body. At other zooms it turns a whole view at a time.
    if (z == 1) {
        if (t.getPlayhead() >= t.scrollPos() + (t.bodyWidth() / 3) / z)
            t.setScrollPos(t.scrollPos() + 1);
    } else if (t.getPlayhead() >= t.scrollPos() + t.bodyWidth() / z) {
        t.setScrollPos(t.scrollPos() + t.bodyWidth() / z);
    }
    t.endUpdate();
}

void TKPreviewPlayback::onRunEnded(int endFrame) {
    if (m_previewRun) {
        if (m_onDone) {
            // Called through a copy, because the callback may call stopPreview(), which clears
            // m_onDone while the function would still be running.
            auto done = m_onDone;
            done();
        }
        // A finished preview keeps its playing flag and its threads' objects until stopPreview()
        // is called.
        emit previewFinished(endFrame);
        return;
    }
    if (m_timeline.playing())
        stop();
    // Set after stop(), so that the playhead rests exactly on the end frame even if the last
    // update showed another one.
    if (endFrame > 0)
        m_timeline.setPlayhead(endFrame);
    emit playFinished(endFrame);
}

} // namespace sc
