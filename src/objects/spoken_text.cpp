// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/spoken_text.h"

#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/rounding.h"
#include "common/text_utils.h"
#include "flash/mp3_frames.h"
#include "model/object_base.h"
#include "model/scene_sounds.h"
#include "model/slide.h"
#include "objects/kind_record.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Makes speech clips from the text of objects and works out where they play on the timeline.
// Speaking has two steps: objectSpeechTask() gathers what is needed from the object, then
// runObjectSpeechTask() works from that task alone. The clip's path is worked out afresh from the
// scene number, kind and object number, so an object whose number changes points at another file.
// Start, pause and reading end are computed in 64 bits and clamped to 32 on return.
constexpr const char* kSpeechWaveName = "tts.wav";
constexpr const char* kOldSpeechName = "_oldtts.mp3";

// The canonical clip of speech files.
constexpr int kSpeechBitrate = 64;
constexpr int kSpeechRate = 22050;

// Swaps one character for one blank, so a CR LF pair leaves two blanks and the length stays the
// same.
std::string withBlanksForBreaks(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\v')
            c = ' ';
    return text;
}

// Text of nothing but white space comes back empty, which makes runObjectSpeechTask() delete the
// clip instead of speaking.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

} // namespace

fs::path objectSpeechFile(const TKBase& object) {
    return object.scene().workingFolder() /
           speechFileName(objectSceneNumber(object), object.kind(), object.number());
}

bool objectHasSpeech(const TKBase& object) {
    // With the error code a file system error counts as no speech instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(objectSpeechFile(object), ec);
}

TKObjectSpeechTask objectSpeechTask(const TKBase& object, const std::string& rtf,
                                    const TTSEnvironment& env) {
    TKObjectSpeechTask task;
    task.plain = trimmed(getRTFPlainText(rtf));
    task.speech = objectSpeechFile(object);
    task.wave = object.scene().workingFolder() / kSpeechWaveName;
    task.env = env;
    // Only a pointer is kept, so the settings must outlive the task, also when it runs on a
    // worker.
    if (!task.env.settings)
        task.env.settings = &object.scene().context().settings();
    return task;
}

bool runObjectSpeechTask(const TKObjectSpeechTask& task) {
    std::error_code ec;
    if (task.plain.empty()) {
        if (fs::exists(task.speech, ec))
            fs::remove(task.speech, ec);
        return false;
    }
    // The wave has the same name for every object of a working folder, so two tasks for one folder
    // must not run at the same time.
    if (fs::exists(task.wave, ec))
        fs::remove(task.wave, ec);
    // The clip is replaced only when speaking and encoding both succeed.
    const int result = speakTextToClip(task.plain, task.wave, task.speech, task.env);
    fs::remove(task.wave, ec);
    return result == kConvertOk;
}

bool speakObjectText(TKBase& object, const std::string& rtf, const TTSEnvironment& env) {
    return runObjectSpeechTask(objectSpeechTask(object, rtf, env));
}

void deleteObjectSpeech(const TKBase& object) {
    std::error_code ec;
    const fs::path speech = objectSpeechFile(object);
    if (fs::is_regular_file(speech, ec))
        fs::remove(speech, ec);
}

// The copy needs its final scene and number before this call, as its file name is built from them.
void copyObjectSpeech(const TKBase& source, const TKBase& copy) {
    if (!objectHasSpeech(source))
        return;
    std::error_code ec;
    const fs::path to = objectSpeechFile(copy);
    if (!fs::exists(to, ec))
        fs::copy_file(objectSpeechFile(source), to, ec);
}

int32_t objectSpeechStartFrame(const TKBase& object) {
    // With start 10, an IN length of 15 and end 100 this gives 25; with end 20 it falls back to
    // 10.
    int64_t s = int64_t(object.startFrame()) + object.transition(kTransitionIn).duration;
    if (s >= object.endFrame())
        s = object.startFrame();
    if (s == 1)
        s = 2;
    return int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

int32_t objectSpeechFrameCount(const TKBase& object, int32_t& cache) {
    // A clip of 2500 ms gives 75 frames. When the file cannot be probed the cache stays 0, so 0 is
    // returned and the next call tries again.
    if (cache == 0) {
        const auto info = probeMp3File(objectSpeechFile(object));
        if (info)
            cache = roundToInt(double(info->durationMs()) / 1000.0 * 30.0);
    }
    return cache;
}

int32_t objectPauseFrame(const TKBase& object) {
    const int64_t start = object.startFrame();
    const int64_t end = object.endFrame();
    const int64_t in = object.transition(kTransitionIn).duration;
    const int64_t out = object.transition(kTransitionOut).duration;
    // With start 10, end 100, IN 15 and OUT 20 the pause is at 79. With end 40 that would be 19,
    // inside the IN transition, so it moves to 26.
    int64_t p = end - out - 1;
    if (p < start + in + 1)
        p = std::min<int64_t>(start + in + 1, end - 1);
    return int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

int32_t readingEndFrame(const TKBase& object, const std::string& rtf) {
    const std::string plain = withBlanksForBreaks(getRTFPlainText(rtf));
    const int64_t end =
        int64_t(object.startFrame()) + object.transition(kTransitionIn).duration +
        object.transition(kTransitionOut).duration +
        computeTextDuration(plain, object.scene().context().settings().readerWordsPerMinute());
    return int32_t(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
}

bool objectNeedsSpeechPause(const TKBase& object, bool outlastsPause) {
    // In a scene that is not a slide there are no marks to look up, and the caller's answer
    // stands.
    if (const auto* slide = dynamic_cast<const TKSlide*>(&object.scene())) {
        const int32_t pause = objectPauseFrame(object);
        if (slide->hasStopMarkAt(pause + 1) || slide->hasPauseBetween(object.startFrame(), pause))
            return false;
    }
    return outlastsPause;
}

void convertOldObjectSpeech(const TKBase& object) {
    std::error_code ec;
    const fs::path speech = objectSpeechFile(object);
    if (!fs::is_regular_file(speech, ec))
        return;
    const fs::path old = object.scene().workingFolder() / kOldSpeechName;
    // The clip moves aside first because the encoder writes its result under the clip's own name.
    // If the move fails, nothing has changed.
    fs::rename(speech, old, ec);
    if (ec)
        return;
    if (reencodeMp3(old, speech, kSpeechBitrate, true, kSpeechRate) == kConvertOk) {
        fs::remove(old, ec);
    } else {
        // A file the encoder cannot take stays as it was.
        fs::rename(old, speech, ec);
    }
}

} // namespace sc
