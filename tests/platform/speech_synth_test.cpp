// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/speech_synth.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sc {
namespace {

// Root mean square of the samples, used as a measure of loudness. Empty input gives 0 instead of a
// division by zero. The sum is kept in double because a single squared sample can already reach
// 2^30.
double rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// The installed synthesizer; the setup script installs its data.
SpeechSynth& espeak() {
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value. With another backend the test is marked as failed but still goes on with the
    // synthesizer it got.
    SpeechSynth& synth = systemSpeechSynth();
    EXPECT_EQ(synth.backendName(), "espeak-ng") << "espeak-ng data is not installed";
    return synth;
}

// Speaks one request that must succeed. A failed status is recorded as a test failure and `out` is
// still returned, so callers that index into the result assert its size first.
SpeechSynthesis speak(SpeechRequest request) {
    SpeechSynthesis out;
    EXPECT_EQ(espeak().synthesize(request, out), SpeechStatus::Ok);
    return out;
}

TEST(SpeechSynth, NoneBackendHasNothing) {
    auto none = makeNoneSpeechSynth();
    EXPECT_EQ(none->backendName(), "none");
    EXPECT_FALSE(none->isAvailable());
    EXPECT_TRUE(none->voices().empty());
    SpeechSynthesis out;
    // The output starts out filled, so the last check proves that a refused request clears old
    // samples instead of leaving them to be taken for speech.
    out.samples = {1, 2, 3};
    EXPECT_EQ(none->synthesize({"Hello"}, out), SpeechStatus::Unavailable);
    EXPECT_TRUE(out.samples.empty());
}

TEST(SpeechSynth, MissingDataGivesNoneBackend) {
    test::TempDir empty;
    // The folder exists and holds one of the data files, which tests a partial installation; the
    // second call below tests a folder that is not there at all.
    test::writeFile(empty / "phontab", {1, 2, 3}); // incomplete data
    EXPECT_EQ(openEspeakSpeechSynth(empty.path())->backendName(), "none");
    EXPECT_EQ(openEspeakSpeechSynth(empty / "absent")->backendName(), "none");
}

TEST(SpeechSynth, ListsVoicesWithNames) {
    SpeechSynth& synth = espeak();
    ASSERT_TRUE(synth.isAvailable());
    EXPECT_GT(synth.sampleRate(), 0);
    const auto voices = synth.voices();
    ASSERT_FALSE(voices.empty());
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(),
                            [](const SpeechVoice& v) { return v.name == "English (America)"; }));
    for (const SpeechVoice& v : voices) {
        EXPECT_FALSE(v.name.empty());
        EXPECT_FALSE(v.identifier.empty()) << v.name;
    }
}

// Checks the timing marks against the audio they belong to: sample offsets must lie within the
// audio and must not run backwards. Two phonemes may share an offset.
TEST(SpeechSynth, SpeaksWithOrderedPhonemesAndWords) {
    const SpeechSynthesis out = speak({"Hello world. This is a test."});
    EXPECT_EQ(out.sampleRate, espeak().sampleRate());
    ASSERT_GT(out.samples.size(), size_t(out.sampleRate)); // more than a second
    EXPECT_GT(rms(out.samples), 100);
    ASSERT_GT(out.phonemes.size(), 10u);
    for (size_t i = 0; i < out.phonemes.size(); ++i) {
        EXPECT_GE(out.phonemes[i].sample, 0);
        // The bound includes the size itself, as a mark may stand right at the end of the audio.
        EXPECT_LE(out.phonemes[i].sample, int64_t(out.samples.size()));
        if (i > 0) {
            EXPECT_GE(out.phonemes[i].sample, out.phonemes[i - 1].sample);
        }
    }
    EXPECT_EQ(out.phonemes.front().name, "h");
    // Hello, world, This, is, a, test: six words. Positions in the text count from 1, so "Hello"
    // has position 1 and length 5; code that indexes a string with textPosition has to subtract 1.
    EXPECT_EQ(out.words.size(), 6u);
    EXPECT_EQ(out.words.front().textPosition, 1);
    EXPECT_EQ(out.words.front().length, 5);
}

TEST(SpeechSynth, VolumeScalesTheAudio) {
    const double full = rms(speak({"Hello there my friend.", false, "", 100}).samples);
    const double half = rms(speak({"Hello there my friend.", false, "", 50}).samples);
    ASSERT_GT(full, 0);
    // Loudness is compared as a ratio, so the test does not depend on how loud the voice is.
    // Volume 50 against 100 may give anything from 0.35 to 0.65.
    EXPECT_NEAR(half / full, 0.5, 0.15);
    EXPECT_EQ(rms(speak({"Hello.", false, "", 0}).samples), 0);
}

TEST(SpeechSynth, VoiceIsChosenByExactName) {
    // Reduces a synthesis to its phoneme names, so that two voices are compared by pronunciation
    // and not by timing or samples.
    auto names = [](const SpeechSynthesis& s) {
        std::vector<std::string> n;
        for (const auto& p : s.phonemes)
            n.push_back(p.name);
        return n;
    };
    const auto american = names(speak({"go", false, "English (America)"}));
    const auto british = names(speak({"go", false, "English (Great Britain)"}));
    EXPECT_NE(american, british);
    // An unknown name (or a path) speaks with the default voice.
    EXPECT_EQ(names(speak({"go", false, "../../etc/passwd"})), names(speak({"go"})));
}

// An existing file whose name runs a command when it is put on a shell
// command line; the synthesizer must never open it.
std::filesystem::path writeHostileSound(const test::TempDir& dir) {
    const auto sound = dir / "b$(touch marker).txt";
    test::writeFile(sound, {'n', 'o', 't', ' ', 'w', 'a', 'v'});
    return sound;
}

TEST(SpeechSynth, MarkupAudioNeverReachesFilesOrCommands) {
    test::TempDir dir;
    const auto sound = writeHostileSound(dir);
    // A command run from the file name would create "marker" in the current folder. Moving into
    // the temporary folder makes that visible to the check below, and the old folder is restored
    // before `dir` is removed.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const SpeechSynthesis out = speak(
        {"<speak>Hello <audio src=\"" + sound.string() + "\">alternative</audio></speak>", true});
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(dir / "marker"));
    EXPECT_EQ(out.words.size(), 2u); // the alternative text is spoken
}

TEST(SpeechSynth, LimitAndCancelStopTheCall) {
    SpeechSynthesis out;
    SpeechRequest request{"This sentence is far longer than a tenth of a second."};
    // A tenth of a second of samples, for example 2205 at a rate of 22050. The sentence needs
    // more, so the call must give up with TooLong and hand back no partial audio.
    request.maxSamples = espeak().sampleRate() / 10;
    EXPECT_EQ(espeak().synthesize(request, out), SpeechStatus::TooLong);
    EXPECT_TRUE(out.samples.empty());

    // The limit is set back to 0 so that this call can end as Cancelled and not as TooLong again.
    request.maxSamples = 0;
    int polls = 0;
    // The first poll answers no and the second yes, so the cancel arrives while the call is
    // already under way and not before it begins.
    request.cancelled = [&] { return ++polls >= 2; };
    EXPECT_EQ(espeak().synthesize(request, out), SpeechStatus::Cancelled);
    EXPECT_TRUE(out.samples.empty());

    // The engine is usable again afterwards.
    EXPECT_FALSE(speak({"Again."}).samples.empty());
}

} // namespace
} // namespace sc
