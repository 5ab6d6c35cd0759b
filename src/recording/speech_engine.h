// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class SpeechSynth;
class TProgramSettings;

// Spoken WAV files are 48 kHz, 16-bit, mono.
inline constexpr int kSpeechWaveRate = 48000;
inline constexpr int kSpeechWaveBytesPerSec = kSpeechWaveRate * 2;
// Viseme entries per second of speech: one per movie frame.
inline constexpr int kVisemeFramesPerSec = 30;
// Mouth shapes are numbered 0 (silence) to 21.
inline constexpr int kVisemeCount = 22;
// Longest speech one call produces; keeps every byte position of the WAV
// within its 32-bit fields and the audio of one call in memory.
inline constexpr int kMaxSpeechSeconds = 3600;

// One entry per movie frame: the mouth shape shown and, at a change, the
// shape it blends with (50 % each).
struct TVisemeData {
    uint8_t viseme = 0; // primary shape, 0 = silence
    uint8_t weight = 100;
    uint8_t secondViseme = 0;
    uint8_t secondWeight = 0;
    bool operator==(const TVisemeData&) const = default;
};
static_assert(sizeof(TVisemeData) == 4);
using TVisemeDataArray = std::vector<TVisemeData>;

// Collects the mouth shapes of one speaking call as they begin, with their
// byte positions in the spoken audio, and the end of the audio.
class TTTSVisemeGrabber {
public:
    struct Event {
        uint8_t viseme = 0;
        int32_t position = 0; // bytes of audio output before the shape begins
    };

    void handleViseme(int32_t streamPosition, uint8_t currentViseme);
    void handleEndStream(int32_t streamPosition);

    const std::vector<Event>& events() const { return m_events; }
    int32_t endPosition() const { return m_endPosition; }
    bool done() const { return m_done; }

private:
    std::vector<Event> m_events;
    int32_t m_endPosition = 0;
    bool m_done = false;
};

// The per-frame track of a grabbed call: round(end / bps × 30) entries; each
// shape holds the frames from its start up to the frame before the next
// shape's start (the latest of several starting in one frame wins), frames
// before the first shape are silence, and the two frames on either side of
// every change blend 50/50 with each other's shape.
TVisemeDataArray buildVisemeArray(const TTTSVisemeGrabber& grabber, int bytesPerSecond);

// The mouth shape (0..21) of a phoneme given by its IPA name; stress and
// length marks and diacritics are ignored; a pause or empty name is 0.
uint8_t visemeOfPhoneme(std::string_view ipa);

// Turns text that may carry speech XML markup into SSML for the
// synthesizer. The supported tags (silence, rate, pitch, volume, emph,
// spell) become their SSML forms; pron, bookmark, partofsp, context, voice,
// lang and sapi tags are dropped with their content kept. Everything else,
// including any other tag, is escaped and spoken as text, so no element the
// input names (audio, file references, voice files) reaches the
// synthesizer.
std::string speechMarkupToSsml(std::string_view text);

// Where the speaking functions get their engine and settings. The defaults
// are the process-wide synthesizer and the settings' defaults; the program
// hands its own settings in (a scene's context gives them to its balloons).
struct TTSEnvironment {
    SpeechSynth* synth = nullptr;
    TProgramSettings* settings = nullptr;
    // Polled while speaking; true ends the call with false.
    std::function<bool()> cancelled;
};

// The selectable voice names in the synthesizer's order; empty when no
// synthesizer is installed.
std::vector<std::string> listTTSVoices(const TTSEnvironment& env = {});

// The voice the speaking functions use: the configured voice when a voice
// of exactly that name exists, else empty (the default voice).
std::string selectConfiguredVoice(const TTSEnvironment& env = {});

// Speaks text (which may carry speech markup) into a new WAV file of
// 48 kHz, 16-bit, mono with the configured voice at the configured speech
// volume. The file appears only when every step succeeded; the caller
// deletes an older file first.
bool speakTextToWave(const std::string& text, const std::filesystem::path& wavFile,
                     const TTSEnvironment& env = {});

// As speakTextToWave at full volume, and fills `visemes` with one entry per
// frame of the spoken audio. A blank text gives false and an empty track.
// An existing file at the path is deleted first.
bool speakTextWithVisemes(const std::string& text, const std::filesystem::path& wavFile,
                          TVisemeDataArray& visemes, const TTSEnvironment& env = {});

// As speakTextWithVisemes, and gives the frame at which each spoken word
// begins, in the order spoken.
bool speakTextWithWords(const std::string& text, const std::filesystem::path& wavFile,
                        TVisemeDataArray& visemes, std::vector<int32_t>& wordFrames,
                        const TTSEnvironment& env = {});

// Only the viseme track of the text (and so its length in frames); no file.
bool getTextVisemes(const std::string& text, TVisemeDataArray& visemes,
                    const TTSEnvironment& env = {});

// Speaks text into `wavFile` (replaced) and encodes it as the canonical
// clip (MP3, mono, 22050 Hz, 64 kbit/s) at `mp3File`. An existing clip is
// replaced only when the encoding succeeded. 0 on success; -11 when the
// speaking failed, else the converter's code.
constexpr int kSpeechFailed = -11;
int speakTextToClip(const std::string& text, const std::filesystem::path& wavFile,
                    const std::filesystem::path& mp3File, const TTSEnvironment& env = {});

// The last entry of every voice menu.
struct TTSMoreVoices {
    std::string caption = "More voices...";
    std::string url;        // opened by the desktop
    bool isDefault = false; // shown as the menu's default entry
};
const TTSMoreVoices& moreVoices();
void setMoreVoicesUrl(const std::string& url);

// One entry of a voice menu.
struct TTSVoiceMenuItem {
    enum class Kind { Voice, Separator, MoreVoices };
    Kind kind = Kind::Voice;
    std::string caption;
    int tag = -1; // index of the voice in listTTSVoices()
    bool checked = false;
    bool isDefault = false;
};

// The entries of a voice menu, rebuilt each time it opens: every voice
// (checked when it is exactly the configured one), a separator when there
// is any, then the more-voices entry.
std::vector<TTSVoiceMenuItem> buildVoiceMenu(const TTSEnvironment& env = {});

// Picking the voice entry with `tag`: lists the voices again and stores the
// name at that index as the configured voice (cut to 255 bytes). Answers
// whether the configured voice changed; false too when the tag names no
// voice any more.
bool pickVoice(int tag, const TTSEnvironment& env = {});

} // namespace sc
