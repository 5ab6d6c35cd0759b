// SPDX-License-Identifier: GPL-3.0-or-later
// The spoken text of a balloon: its clip, when it plays and the pause it needs.
#include "objects/balloon.h"

#include "common/program_context.h"
#include "common/rich_text.h"
#include "common/rounding.h"
#include "flash/mp3_frames.h"
#include "objects/kind_record.h"
#include "model/scene_sounds.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOldSpeechName = "_oldtts.mp3";
constexpr const char* kSpeechWaveName = "tts.wav";

// The canonical clip of speech files.
constexpr int kSpeechBitrate = 64;
constexpr int kSpeechRate = 22050;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

} // namespace

// ---- Speech ---------------------------------------------------------------------------------

fs::path TKBalloon::getSpeechFileName() const {
    return scene().workingFolder() / speechFileName(objectSceneNumber(*this), kKindBalloon, m_number);
}

bool TKBalloon::hasSpeech() const {
    std::error_code ec;
    return fs::is_regular_file(getSpeechFileName(), ec);
}

bool TKBalloon::generateSpeech(const TTSEnvironment& env) {
    std::error_code ec;
    const fs::path speech = getSpeechFileName();
    m_speechFrames = 0;
    const std::string plain = trimmed(getRTFPlainText(m_text));
    if (plain.empty()) {
        if (fs::exists(speech, ec))
            fs::remove(speech, ec);
        return false;
    }
    const fs::path wave = scene().workingFolder() / kSpeechWaveName;
    if (fs::exists(wave, ec))
        fs::remove(wave, ec);
    // The voice and volume are the project's settings unless the caller
    // gave others.
    TTSEnvironment speaking = env;
    if (!speaking.settings)
        speaking.settings = &scene().context().settings();
    // The clip is replaced only when speaking and encoding both succeed.
    const int result = speakTextToClip(plain, wave, speech, speaking);
    fs::remove(wave, ec);
    return result == kConvertOk;
}

int32_t TKBalloon::getSpeechStartFrame() const {
    int64_t s = int64_t(m_startFrame) + transition(kTransitionIn).duration;
    if (s >= m_endFrame)
        s = m_startFrame;
    if (s == 1)
        s = 2;
    return int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

int32_t TKBalloon::getSpeechFrameCount() const {
    if (m_speechFrames == 0) {
        const auto info = probeMp3File(getSpeechFileName());
        if (info)
            m_speechFrames = roundToInt(double(info->durationMs()) / 1000.0 * 30.0);
    }
    return m_speechFrames;
}

int32_t TKBalloon::getPauseFrame() const {
    const int64_t in = transition(kTransitionIn).duration;
    const int64_t out = transition(kTransitionOut).duration;
    int64_t p = int64_t(m_endFrame) - out - 1;
    if (p < m_startFrame + in + 1)
        p = std::min<int64_t>(m_startFrame + in + 1, int64_t(m_endFrame) - 1);
    return int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

bool TKBalloon::speechOutlastsPause() const {
    return hasSpeech() &&
           int64_t(getPauseFrame()) < int64_t(getSpeechStartFrame()) + getSpeechFrameCount();
}

bool TKBalloon::needsSpeechPause() const {
    if (!hasSpeech() || m_button.clickToContinue)
        return false;
    if (const auto* slide = dynamic_cast<const TKSlide*>(&scene())) {
        const int32_t pause = getPauseFrame();
        if (slide->hasStopMarkAt(pause + 1) || slide->hasPauseBetween(m_startFrame, pause))
            return false;
    }
    return speechOutlastsPause();
}

void TKBalloon::convertOldSpeech() {
    std::error_code ec;
    const fs::path speech = getSpeechFileName();
    if (!fs::is_regular_file(speech, ec))
        return;
    const fs::path old = scene().workingFolder() / kOldSpeechName;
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
