// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

// One installed voice of the synthesizer.
struct SpeechVoice {
    std::string name;       // display name, UTF-8 ("English (America)")
    std::string identifier; // file of the voice within the data folder ("gmw/en-US")
    std::string language;   // preferred language code ("en-us")
};

// A phoneme of the output: where it begins and its IPA name (UTF-8; empty
// for a pause).
struct SpeechPhoneme {
    int64_t sample = 0; // offset in samples at the synthesis rate
    std::string name;
};

// A word of the input text and where its sound begins.
struct SpeechWord {
    int64_t sample = 0;
    int textPosition = 0; // characters from the start of the text, from 1
    int length = 0;       // characters
};

struct SpeechRequest {
    // UTF-8. With `markup` it is SSML written by the caller: only the
    // elements the caller emits are obeyed, so the caller must escape
    // outside text. Audio elements never load anything; their text
    // alternative is spoken.
    std::string text;
    bool markup = false;
    // A name from voices(); empty or unknown speaks with the default voice.
    std::string voice;
    // 0 silence, 100 normal, up to 200 (louder values may distort).
    int volume = 100;
    // Output longer than this many samples fails the call (0: no limit).
    int64_t maxSamples = 0;
    // Polled between blocks of output; true stops the call.
    std::function<bool()> cancelled;
};

// Mono 16-bit audio of one request and its events, in output order.
struct SpeechSynthesis {
    int sampleRate = 0;
    std::vector<int16_t> samples;
    std::vector<SpeechPhoneme> phonemes;
    std::vector<SpeechWord> words;
};

enum class SpeechStatus { Ok, Unavailable, Failed, TooLong, Cancelled };

// Text-to-speech engine. Calls may come from any thread; a backend
// serialises them itself.
class SpeechSynth {
public:
    virtual ~SpeechSynth() = default;

    // "espeak-ng" or "none".
    virtual std::string backendName() const = 0;
    virtual bool isAvailable() const = 0;
    // Installed voices in the engine's order; empty when unavailable.
    virtual std::vector<SpeechVoice> voices() = 0;
    // Rate of the samples synthesize() produces (0 when unavailable).
    virtual int sampleRate() const = 0;
    // Speaks the request into `out` (replaced whole). On any status but Ok
    // `out` holds nothing usable.
    virtual SpeechStatus synthesize(const SpeechRequest& request, SpeechSynthesis& out) = 0;
};

// A synthesizer without voices: every call answers Unavailable.
std::unique_ptr<SpeechSynth> makeNoneSpeechSynth();

// The espeak-ng synthesizer over the data folder `dataDir` (the folder
// holding "phontab", or its parent holding "espeak-ng-data"); an empty path
// uses $ESPEAK_DATA_PATH when set, else the library's own folder. Gives the
// "none" backend when the data is missing or the library fails to start.
// The library keeps one state per process: the first folder that started it
// stays in use for every later handle.
std::unique_ptr<SpeechSynth> openEspeakSpeechSynth(const std::filesystem::path& dataDir = {});

// The process-wide synthesizer, opened on first use with the default folder.
SpeechSynth& systemSpeechSynth();

} // namespace sc
