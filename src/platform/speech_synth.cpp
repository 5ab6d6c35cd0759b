// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/speech_synth.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace sc {

namespace {

// Speaks text into memory through espeak-ng, or offers a backend without voices when the library
// or its data cannot be used. The library is global, so its users share one EspeakState:
// openEspeakSpeechSynth() starts it once, and synthesize() sets the active collector under the
// lock and runs the library, while synthCallback() appends samples, words and phonemes to the
// caller's output. The callback stops a run by returning 1, and the collector's flags then tell
// synthesize() why.
class NoneSpeechSynth final : public SpeechSynth {
public:
    std::string backendName() const override { return "none"; }
    bool isAvailable() const override { return false; }
    std::vector<SpeechVoice> voices() override { return {}; }
    int sampleRate() const override { return 0; }
    SpeechStatus synthesize(const SpeechRequest&, SpeechSynthesis& out) override {
        out = {};
        return SpeechStatus::Unavailable;
    }
};

// What one synthesize() call gathers from the library's callback.
struct Collector {
    const SpeechRequest* request = nullptr;
    SpeechSynthesis* out = nullptr;
    bool tooLong = false;
    bool cancelled = false;
};

// The library is one global state: every call into it holds this lock, and
// the callback finds the running call's collector here.
struct EspeakState {
    std::mutex mutex;
    // Set only when the start has fully succeeded, and never cleared.
    bool started = false;
    int rate = 0;
    // Points into the stack frame of a running synthesize(), and is null otherwise.
    Collector* active = nullptr;
};

EspeakState& espeakState() {
    static EspeakState state;
    return state;
}

// The library calls this from within espeak_Synth(), while synthesize() holds the mutex, so it
// must not lock it again.
int synthCallback(short* wav, int count, espeak_EVENT* events) {
    Collector* c = espeakState().active;
    if (!c)
        return 1;
    SpeechSynthesis& out = *c->out;
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        // Event times are in milliseconds: 500 at a rate of 22050 is sample 11025. An int product
        // would overflow after some 97 seconds at that rate, hence the 64 bits.
        const int64_t sample =
            static_cast<int64_t>(std::max(e->audio_position, 0)) * out.sampleRate / 1000;
        if (e->type == espeakEVENT_PHONEME) {
            // A name that fills the whole array has no closing null, so the length is bounded by
            // the array's size.
            const char* s = e->id.string;
            out.phonemes.push_back({sample, std::string(s, strnlen(s, sizeof(e->id.string)))});
        } else if (e->type == espeakEVENT_WORD) {
            out.words.push_back({sample, e->text_position, e->length});
        }
    }
    if (wav && count > 0) {
        // Zero or less means no limit. A block that would pass the limit is not cut but left out:
        // with 900 samples held, 200 more and a limit of 1000, the run stops at 900.
        const int64_t limit = c->request->maxSamples;
        if (limit > 0 && static_cast<int64_t>(out.samples.size()) + count > limit) {
            c->tooLong = true;
            return 1;
        }
        out.samples.insert(out.samples.end(), wav, wav + count);
    }
    // Asked once per call of the callback, so a cancel takes effect at the next block and not at
    // once.
    if (c->request->cancelled && c->request->cancelled()) {
        c->cancelled = true;
        return 1;
    }
    return 0;
}

// Audio elements of markup name files; answering 1 keeps the library from
// opening or converting them and speaks their text alternative instead.
int uriCallback(int, const char*, const char*) {
    return 1;
}

bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The files the library cannot start without.
bool hasEspeakData(const std::filesystem::path& dir) {
    for (const char* name : {"phontab", "phonindex", "phondata", "intonations"})
        if (!isFile(dir / name))
            return false;
    return true;
}

// The folder to hand to the library for `dir`, which may be the data folder
// itself or its parent; empty when neither holds the data.
std::filesystem::path resolveDataDir(const std::filesystem::path& dir) {
    if (hasEspeakData(dir / "espeak-ng-data"))
        return dir;
    std::error_code ec;
    // A subfolder that exists but lacks files rules out dir itself, because the library would look
    // into the subfolder first.
    if (!std::filesystem::is_directory(dir / "espeak-ng-data", ec) && hasEspeakData(dir))
        return dir;
    return {};
}

class EspeakSpeechSynth final : public SpeechSynth {
public:
    std::string backendName() const override { return "espeak-ng"; }
    bool isAvailable() const override { return true; }

    std::vector<SpeechVoice> voices() override {
        std::lock_guard lock(espeakState().mutex);
        return listLocked();
    }

    // Read without the lock: rate is written once, before the first object of this class exists.
    int sampleRate() const override { return espeakState().rate; }

    SpeechStatus synthesize(const SpeechRequest& request, SpeechSynthesis& out) override {
        EspeakState& st = espeakState();
        std::lock_guard lock(st.mutex);
        out = {};
        out.sampleRate = st.rate;
        selectVoiceLocked(request.voice);
        espeak_SetParameter(espeakVOLUME, std::clamp(request.volume, 0, 200), 0);
        // Asking with 0 yields the library's default. The engine is shared, so values left from
        // earlier use would otherwise stay in force.
        for (espeak_PARAMETER p : {espeakRATE, espeakPITCH, espeakRANGE})
            espeak_SetParameter(p, espeak_GetParameter(p, 0), 0);

        Collector collector{&request, &out};
        st.active = &collector;
        const unsigned flags = espeakCHARS_UTF8 | (request.markup ? espeakSSML : 0);
        // The size counts the closing null.
        const espeak_ERROR err = espeak_Synth(request.text.c_str(), request.text.size() + 1, 0,
                                              POS_CHARACTER, 0, flags, nullptr, nullptr);
        espeak_Synchronize();
        // Cleared only after espeak_Synchronize(), when no callback of this run can still come.
        st.active = nullptr;

        SpeechStatus status = SpeechStatus::Ok;
        // The flags are looked at before err, so a stop asked for by the callback keeps its reason
        // whatever espeak_Synth() returned.
        if (collector.tooLong)
            status = SpeechStatus::TooLong;
        else if (collector.cancelled)
            status = SpeechStatus::Cancelled;
        else if (err != EE_OK)
            status = SpeechStatus::Failed;
        // A partial result is not handed out; only the sample rate stays.
        if (status != SpeechStatus::Ok) {
            out = {};
            out.sampleRate = st.rate;
        }
        return status;
    }

private:
    // The caller must hold the lock; taking it here would deadlock, since selectVoiceLocked()
    // calls this during synthesize(). The library's array ends with a null pointer, and the
    // strings are copied out of it.
    static std::vector<SpeechVoice> listLocked() {
        std::vector<SpeechVoice> list;
        const espeak_VOICE** all = espeak_ListVoices(nullptr);
        for (int i = 0; all && all[i]; ++i) {
            const espeak_VOICE* v = all[i];
            SpeechVoice voice;
            voice.name = v->name ? v->name : "";
            voice.identifier = v->identifier ? v->identifier : "";
            // The language list starts with a priority byte.
            if (v->languages && v->languages[0])
                voice.language = v->languages + 1;
            if (!voice.name.empty())
                list.push_back(std::move(voice));
        }
        return list;
    }

    // Tries the wanted voice, then "en", then the first one listed. A fallback is not reported to
    // the caller. The lock must be held.
    static void selectVoiceLocked(const std::string& name) {
        if (!name.empty()) {
            // Only names the library listed reach it.
            for (const SpeechVoice& v : listLocked())
                if (v.name == name && espeak_SetVoiceByName(v.name.c_str()) == EE_OK)
                    return;
        }
        if (espeak_SetVoiceByName("en") == EE_OK)
            return;
        const std::vector<SpeechVoice> list = listLocked();
        if (!list.empty())
            espeak_SetVoiceByName(list.front().name.c_str());
    }
};

} // namespace

std::unique_ptr<SpeechSynth> makeNoneSpeechSynth() {
    return std::make_unique<NoneSpeechSynth>();
}

std::unique_ptr<SpeechSynth> openEspeakSpeechSynth(const std::filesystem::path& dataDir) {
    EspeakState& st = espeakState();
    std::lock_guard lock(st.mutex);

    // The argument comes before the environment variable, and that before the library's own
    // folder. A named folder without the data does not fall through to the next source but ends in
    // the "none" backend.
    std::filesystem::path dir = dataDir;
    if (dir.empty()) {
        if (const char* env = std::getenv("ESPEAK_DATA_PATH"); env && *env)
            dir = env;
    }
    std::filesystem::path resolved;
    if (!dir.empty()) {
        resolved = resolveDataDir(dir);
    } else {
        // Let the library pick its own folder, then check what it picked.
        espeak_ng_InitializePath(nullptr);
        const char* home = nullptr;
        espeak_Info(&home);
        if (home && hasEspeakData(home))
            resolved = home;
    }
    if (resolved.empty())
        return makeNoneSpeechSynth();

    // Only the first successful call hands its folder to the library; later ones just have theirs
    // checked.
    if (!st.started) {
        // DONT_EXIT: a library that cannot start must not end the program.
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, resolved.c_str(),
                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_PHONEME_IPA |
                                  espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0)
            return makeNoneSpeechSynth();
        espeak_SetSynthCallback(synthCallback);
        espeak_SetUriCallback(uriCallback);
        // Without a voice the start does not count: started stays false, and the next call tries
        // again.
        const espeak_VOICE** all = espeak_ListVoices(nullptr);
        if (!all || !all[0])
            return makeNoneSpeechSynth();
        st.rate = rate;
        st.started = true;
    }
    return std::make_unique<EspeakSpeechSynth>();
}

// Opened once at first use, so the choice, "none" included, holds until the program ends.
SpeechSynth& systemSpeechSynth() {
    static const std::unique_ptr<SpeechSynth> synth = openEspeakSpeechSynth();
    return *synth;
}

} // namespace sc
