// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/speech_engine.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class TKBase;

// The spoken version of an object's text, shared by balloons, notes and
// texts: a canonical MP3 clip in the working folder named by scene number,
// kind letter and object number, and where it plays on the timeline.

std::filesystem::path objectSpeechFile(const TKBase& object);
bool objectHasSpeech(const TKBase& object);
// Speaks the plain text of the RTF into the speech file through "tts.wav";
// an empty text deletes the file. True when a new file was made; a failure
// keeps the old one. The project's voice unless env gives another.
bool speakObjectText(TKBase& object, const std::string& rtf, const TTSEnvironment& env);
// What speaking an object's text takes, gathered from the object so that
// the speaking can run on a worker without it: the plain text, the
// intermediate WAV, the speech file and the voice settings.
struct TKObjectSpeechTask {
    std::string plain;
    std::filesystem::path wave;
    std::filesystem::path speech;
    TTSEnvironment env;
};
TKObjectSpeechTask objectSpeechTask(const TKBase& object, const std::string& rtf,
                                    const TTSEnvironment& env);
// speakObjectText's work on a gathered task.
bool runObjectSpeechTask(const TKObjectSpeechTask& task);
// Removes the speech file when there is one.
void deleteObjectSpeech(const TKBase& object);
// Copies the source's speech to the copy's name unless that file exists.
void copyObjectSpeech(const TKBase& source, const TKBase& copy);
// After the IN transition (the start when that reaches the end); never
// frame 1, which the movie's first frame takes.
int32_t objectSpeechStartFrame(const TKBase& object);
// Length of the clip in frames at 30 per second, measured once into cache
// (0: not yet measured).
int32_t objectSpeechFrameCount(const TKBase& object, int32_t& cache);
// end - OUT length - 1, at least start + IN length + 1 and at most end - 1.
int32_t objectPauseFrame(const TKBase& object);
// The end frame that leaves the reading time of the RTF's plain text
// between the IN and OUT transitions.
int32_t readingEndFrame(const TKBase& object, const std::string& rtf);
// Speech files of records older than 8.0 hold another MP3 format: the
// file is encoded again as a canonical clip (kept as it was when that fails).
void convertOldObjectSpeech(const TKBase& object);
// The speech outlasts the pause frame and the scene does not already stop
// there: a Stop mark right after it, or a pause between start and it.
bool objectNeedsSpeechPause(const TKBase& object, bool outlastsPause);

} // namespace sc
