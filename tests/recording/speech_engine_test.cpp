// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/speech_engine.h"

#include "clip_fixtures.h"
#include "common/program_settings.h"
#include "platform/speech_synth.h"
#include "recording/wave_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sc {
namespace {

// A synthesizer with fixed voices whose output is `samples` of silence at
// 22050 Hz with the given phonemes; it keeps the last request.
class FakeSynth final : public SpeechSynth {
public:
    std::vector<std::string> names = {"Alpha", "Beta"};
    // At 30 track entries per second these 1.5 s make 45 entries, and 72000 samples once the wave
    // is written at 48000 Hz.
    int64_t samples = 33075; // 1.5 s
    std::vector<SpeechPhoneme> phonemes;
    SpeechRequest last;

    std::string backendName() const override { return "fake"; }
    bool isAvailable() const override { return true; }
    // Rebuilt from names on each call, so a test that edits names changes what the code under test
    // sees from then on.
    std::vector<SpeechVoice> voices() override {
        std::vector<SpeechVoice> v;
        for (const auto& n : names)
            v.push_back({n, "id/" + n, "xx"});
        return v;
    }
    int sampleRate() const override { return 22050; }
    SpeechStatus synthesize(const SpeechRequest& request, SpeechSynthesis& out) override {
        // The copy is what the tests inspect afterwards: voice, volume and text exactly as they
        // reached the synthesizer.
        last = request;
        out = {};
        out.sampleRate = 22050;
        // The constant fill means that only the length of the sound says anything; the tests with
        // this fake never look at sample values.
        out.samples.assign(size_t(samples), 1000);
        out.phonemes = phonemes;
        return SpeechStatus::Ok;
    }
};

// Feeds shape changes in the order given, then closes the stream. The end position sets the length
// of the track, so it is needed even when there are no events.
TTTSVisemeGrabber grab(std::initializer_list<std::pair<int32_t, uint8_t>> events, int32_t end) {
    TTTSVisemeGrabber g;
    for (auto [pos, v] : events)
        g.handleViseme(pos, v);
    g.handleEndStream(end);
    return g;
}

// Byte position of a frame at 96000 bytes per second.
constexpr int32_t frame(double f) {
    // One frame is 96000 / 30 = 3200 bytes, so frame(11.5) is byte 36800. Fractions let a test
    // place a change inside a frame instead of at its start.
    return int32_t(f * kSpeechWaveBytesPerSec / kVisemeFramesPerSec);
}

// Exact halves go to the even neighbour: 12.5 frames (40000 bytes) give 12 entries, 13.5 frames
// (43200 bytes) give 14. A stream shorter than half a frame gives an empty track, and one without
// shapes is filled with shape 0 at full weight.
TEST(VisemeTrack, LengthIsRoundedHalfToEven) {
    struct Case {
        double frames;
        size_t entries;
    } cases[] = {{45, 45}, {12.5, 12}, {13.5, 14}, {12.49, 12}, {0.4, 0}, {0, 0}};
    for (const Case& c : cases) {
        const auto track = buildVisemeArray(grab({}, frame(c.frames)), kSpeechWaveBytesPerSec);
        EXPECT_EQ(track.size(), c.entries) << c.frames;
        for (const TVisemeData& e : track)
            EXPECT_EQ(e, (TVisemeData{0, 100, 0, 0}));
    }
    // A byte rate of zero gives an empty track, although the stream itself has a length.
    EXPECT_TRUE(buildVisemeArray(grab({}, 1000), 0).empty());
}

// A change at frame n touches two entries: n-1 keeps the old shape and mixes in the new one at 50,
// n holds the new shape and mixes in the old one at 50. Entries further from a change have weight
// 100 and no second shape. A position inside a frame counts for that whole frame, so 11.5 changes
// entry 11.
TEST(VisemeTrack, ShapesHoldUntilTheNextAndBlendAtChanges) {
    // A from frame 3, B from frame 11 (mid-frame), C and D both in frame 20.
    const auto track = buildVisemeArray(
        grab({{frame(3), 5}, {frame(11.5), 9}, {frame(20.1), 2}, {frame(20.6), 7}}, frame(24)),
        kSpeechWaveBytesPerSec);
    ASSERT_EQ(track.size(), 24u);
    EXPECT_EQ(track[0], (TVisemeData{0, 100, 0, 0}));
    EXPECT_EQ(track[2], (TVisemeData{0, 50, 5, 50}));
    EXPECT_EQ(track[3], (TVisemeData{5, 50, 0, 50}));
    EXPECT_EQ(track[5], (TVisemeData{5, 100, 0, 0}));
    EXPECT_EQ(track[10], (TVisemeData{5, 50, 9, 50}));
    EXPECT_EQ(track[11], (TVisemeData{9, 50, 5, 50}));
    // The later of two shapes in one frame holds it.
    EXPECT_EQ(track[19], (TVisemeData{9, 50, 7, 50}));
    // Shape 2 lost frame 20 to shape 7, so it leaves no trace: the blend here is with 9, the shape
    // that really came before in the track.
    EXPECT_EQ(track[20], (TVisemeData{7, 50, 9, 50}));
    EXPECT_EQ(track[23], (TVisemeData{7, 100, 0, 0}));
}

// Entry 1 is claimed twice: as the first entry of shape 4 it would blend with 0, as the last one
// before shape 6 it blends with 6. The second claim wins.
TEST(VisemeTrack, FrameBetweenTwoChangesKeepsTheLaterSecondary) {
    const auto track =
        buildVisemeArray(grab({{frame(1), 4}, {frame(2), 6}}, frame(4)), kSpeechWaveBytesPerSec);
    ASSERT_EQ(track.size(), 4u);
    EXPECT_EQ(track[0], (TVisemeData{0, 50, 4, 50}));
    EXPECT_EQ(track[1], (TVisemeData{4, 50, 6, 50}));
    EXPECT_EQ(track[2], (TVisemeData{6, 50, 4, 50}));
    EXPECT_EQ(track[3], (TVisemeData{6, 100, 0, 0}));
}

// The end at frame 3 fixes the length at three entries. The shape at frame 9 neither lengthens the
// track nor blends into its last entry.
TEST(VisemeTrack, ShapesPastTheEndAreIgnored) {
    const auto track =
        buildVisemeArray(grab({{frame(1), 4}, {frame(9), 6}}, frame(3)), kSpeechWaveBytesPerSec);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_EQ(track[2].viseme, 4);
}

// Longer symbols must win over their first letter: the affricate that begins with t is 16 while t
// alone is 19, and the diphthong that begins with schwa is 8 while schwa alone is 1. Stress marks
// do not change the shape. Empty text and the underscore are silence, 0; symbols that are not
// known, even a byte that is not valid UTF-8, fall back to 19.
TEST(VisemeOfPhoneme, MapsIpaToTheTwentyTwoShapes) {
    struct Case {
        const char* ipa;
        int viseme;
    } cases[] = {
        {"", 0},    {"_", 0},    {"æ", 1},   {"ə", 1},  {"ɑː", 2}, {"ɔː", 3},    {"ɒ", 3},
        {"eɪ", 4},  {"ɛ", 4},    {"ʊ", 4},   {"ɜː", 5}, {"ɚ", 5},  {"iː", 6},    {"ɪ", 6},
        {"j", 6},   {"w", 7},    {"uː", 7},  {"əʊ", 8}, {"oʊ", 8}, {"aʊ", 9},    {"ɔɪ", 10},
        {"aɪ", 11}, {"ˈaɪ", 11}, {"h", 12},  {"ɹ", 13}, {"l", 14}, {"s", 15},    {"z", 15},
        {"ʃ", 16},  {"tʃ", 16},  {"dʒ", 16}, {"θ", 17}, {"ð", 17}, {"f", 18},    {"v", 18},
        {"t", 19},  {"d", 19},   {"n", 19},  {"k", 20}, {"ɡ", 20}, {"ŋ", 20},    {"p", 21},
        {"b", 21},  {"m", 21},   {"tʰ", 19}, {"T", 19}, {"ʘ", 19}, {"\xff", 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visemeOfPhoneme(c.ipa), c.viseme) << c.ipa;
}

// The rate cases fit 100 * 3^(speed / 10) percent: 5 gives 173, 10 gives 300 and -10 gives 33.
// Silence is capped at one hour, also when the number has too many digits for an integer, and a
// volume below zero becomes 0. A self-closing rate or volume tag stays in force until the
// enclosing element or the text ends, and elements still open at that point are closed in nesting
// order.
TEST(SpeechMarkup, TranslatesKnownTagsAndEscapesTheRest) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Hello", "Hello"},
        {"a < b & c > d \"q\"", "a &lt; b &amp; c &gt; d &quot;q&quot;"},
        {"one<silence msec=\"500\"/>two", "one<break time=\"500ms\"/>two"},
        {"<SILENCE MSEC='20'/>", "<break time=\"20ms\"/>"},
        {"<silence msec=\"999999999\"/>", "<break time=\"3600000ms\"/>"},
        {"<silence msec=\"99999999999999999999\"/>", "<break time=\"3600000ms\"/>"},
        {"<rate speed=\"+5\"/>x", "<prosody rate=\"173%\">x</prosody>"},
        {"<volume level=\"-3\">x</volume>", "<prosody volume=\"0%\">x</prosody>"},
        {"<rate speed=\"10\">fast</rate> slow", "<prosody rate=\"300%\">fast</prosody> slow"},
        {"<rate absspeed=\"-10\">x</rate>", "<prosody rate=\"33%\">x</prosody>"},
        {"<pitch middle=\"0\">x</pitch>", "<prosody pitch=\"100%\">x</prosody>"},
        {"a<volume level=\"50\"/>b", "a<prosody volume=\"50%\">b</prosody>"},
        {"<emph>a<volume level=\"20\"/>b</emph>c",
         "<emphasis>a<prosody volume=\"20%\">b</prosody></emphasis>c"},
        {"<emph>a<spell>b</emph>c", "<emphasis>a<say-as interpret-as=\"characters\">b</say-as>"
                                    "</emphasis>c"},
        {"<emph>open", "<emphasis>open</emphasis>"},
        {"</emph>stray", "stray"},
        {"<rate speed=\"fast\">x</rate>", "x"},
        {"<voice required=\"Name=x\">hi</voice><bookmark mark=\"m\"/>", "hi"},
        {"<sapi><pron sym=\"h eh\">word</pron></sapi>", "word"},
        {"<audio src=\"x.wav\">alt</audio>",
         "&lt;audio src=&quot;x.wav&quot;&gt;alt&lt;/audio&gt;"},
        {"&lt;audio src=x&gt;", "&lt;audio src=x&gt;"},
        {"&#65;&#x42;&nbsp;&", "AB&amp;nbsp;&amp;"},
        {"Press <Enter> now", "Press &lt;Enter&gt; now"},
        {"<silence msec=\"5\"", "&lt;silence msec=&quot;5&quot;"},
        {"caf\xc3\xa9\x01", "caf\xc3\xa9 "},
    };
    // The table leaves out the enclosing speak element, which is expected around each result.
    // Known tags without a counterpart, or with a value that is not a number, vanish but keep
    // their inner text; other tags are escaped and so read as text.
    for (const Case& c : cases)
        EXPECT_EQ(speechMarkupToSsml(c.in), std::string("<speak>") + c.out + "</speak>") << c.in;
}

// Settings with a chosen voice and speech volume.
struct Fixture {
    TProgramSettings settings;
    FakeSynth fake;
    // Takes the addresses of the two members above, so a Fixture has to stay where it was built; a
    // copy would still refer to the original's settings and synthesizer.
    TTSEnvironment env{&fake, &settings};
    explicit Fixture(const std::string& voice = {}, int volume = 90) {
        settings.setTtsVoice(voice);
        settings.setTtsVolume(volume);
    }
};

TEST(SpeechEngine, ConfiguredVoiceAndVolumeReachTheSynthesizer) {
    Fixture f("Beta", 40);
    test::TempDir dir;
    EXPECT_EQ(selectConfiguredVoice(f.env), "Beta");
    ASSERT_TRUE(speakTextToWave("Hi <b>", dir / "a.wav", f.env));
    EXPECT_EQ(f.fake.last.voice, "Beta");
    EXPECT_EQ(f.fake.last.volume, 40);
    EXPECT_TRUE(f.fake.last.markup);
    // The b tag is not one the markup knows, so it arrives escaped inside the speak element.
    EXPECT_EQ(f.fake.last.text, "<speak>Hi &lt;b&gt;</speak>");

    // Characters speak at full volume; an unknown voice falls back to the
    // default one.
    f.settings.setTtsVoice("Gamma");
    EXPECT_EQ(selectConfiguredVoice(f.env), "");
    TVisemeDataArray track;
    ASSERT_TRUE(getTextVisemes("Hi", track, f.env));
    EXPECT_EQ(f.fake.last.voice, "");
    // The setting is still 40 here, so the 100 shows that the viseme path does not use it.
    EXPECT_EQ(f.fake.last.volume, 100);
}

TEST(SpeechEngine, PhonemePositionsBecomeFramesOfTheWave) {
    Fixture f;
    // At 22050 Hz: frame 10 starts at sample 7350, frame 15 at 11025.
    f.fake.phonemes = {{0, ""}, {7350, "m"}, {11025, "ɑː"}};
    test::TempDir dir;
    TVisemeDataArray track;
    ASSERT_TRUE(speakTextWithVisemes("ma", dir / "v.wav", track, f.env));
    ASSERT_EQ(track.size(), 45u);
    EXPECT_EQ(track[8], (TVisemeData{0, 100, 0, 0}));
    EXPECT_EQ(track[9], (TVisemeData{0, 50, 21, 50}));
    EXPECT_EQ(track[10], (TVisemeData{21, 50, 0, 50}));
    EXPECT_EQ(track[14], (TVisemeData{21, 50, 2, 50}));
    EXPECT_EQ(track[15], (TVisemeData{2, 50, 21, 50}));
    EXPECT_EQ(track[44], (TVisemeData{2, 100, 0, 0}));

    WaveFileReader wav;
    ASSERT_EQ(wav.open(dir / "v.wav"), kWaveOk);
    EXPECT_EQ(wav.format().samplesPerSec, 48000u);
    EXPECT_EQ(wav.format().channels, 1);
    EXPECT_EQ(wav.format().bitsPerSample, 16);
    // 33075 samples at 22050 Hz become 72000 at 48000 Hz, or 144000 bytes. The tolerance of 4
    // bytes is two samples of resampling difference.
    EXPECT_NEAR(double(wav.dataSize()), 1.5 * kSpeechWaveBytesPerSec, 4);
}

TEST(SpeechEngine, BlankTextOrNoSynthesizerGivesNothing) {
    Fixture f;
    test::TempDir dir;
    // Starts with one entry so that the checks for an empty track prove it was cleared, not merely
    // left untouched.
    TVisemeDataArray track = {TVisemeData{}};
    test::writeFile(dir / "old.wav", {1});
    EXPECT_FALSE(speakTextWithVisemes(" \t\n", dir / "old.wav", track, f.env));
    EXPECT_TRUE(track.empty());
    EXPECT_FALSE(getTextVisemes("", track, f.env));

    auto none = makeNoneSpeechSynth();
    TTSEnvironment env{none.get(), &f.settings};
    EXPECT_TRUE(listTTSVoices(env).empty());
    EXPECT_FALSE(speakTextToWave("Hello", dir / "n.wav", env));
    EXPECT_FALSE(std::filesystem::exists(dir / "n.wav"));
    EXPECT_FALSE(speakTextWithVisemes("Hello", dir / "old.wav", track, env));
    // After the failed calls the wave that was there before is gone too, so an empty track is
    // never paired with an old sound.
    EXPECT_FALSE(std::filesystem::exists(dir / "old.wav"));
    EXPECT_TRUE(track.empty());

    // A failed speech leaves the previous clip in place.
    test::writeFile(dir / "c.mp3", {7, 7});
    EXPECT_EQ(speakTextToClip("Hello", dir / "tts.wav", dir / "c.mp3", env), kSpeechFailed);
    EXPECT_EQ(test::readFile(dir / "c.mp3"), (std::vector<uint8_t>{7, 7}));
}

// The tag of a voice entry is its index in the voice list, and that index is what pickVoice takes.
TEST(SpeechEngine, VoiceMenuListsVoicesThenMoreVoices) {
    Fixture f("Beta");
    const auto menu = buildVoiceMenu(f.env);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].caption, "Alpha");
    EXPECT_EQ(menu[0].tag, 0);
    EXPECT_FALSE(menu[0].checked);
    EXPECT_EQ(menu[1].caption, "Beta");
    EXPECT_TRUE(menu[1].checked);
    EXPECT_EQ(menu[2].kind, TTSVoiceMenuItem::Kind::Separator);
    EXPECT_EQ(menu[3].kind, TTSVoiceMenuItem::Kind::MoreVoices);
    EXPECT_EQ(menu[3].caption, "More voices...");
    EXPECT_FALSE(menu[3].isDefault);

    EXPECT_TRUE(pickVoice(0, f.env));
    EXPECT_EQ(f.settings.ttsVoice(), "Alpha");
    // The result tells whether the setting changed: going from Beta to Alpha gave true, picking
    // Alpha again gives false.
    EXPECT_FALSE(pickVoice(0, f.env));
    // The list may have changed since the menu opened.
    f.fake.names = {"Alpha"};
    // Index 1 was Beta when the menu was built but is now past the end of the list, so the pick is
    // refused and the setting stays.
    EXPECT_FALSE(pickVoice(1, f.env));
    EXPECT_EQ(f.settings.ttsVoice(), "Alpha");

    f.fake.names.clear();
    const auto empty = buildVoiceMenu(f.env);
    // Without voices the separator is dropped as well, and the entry for more voices stands alone.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].kind, TTSVoiceMenuItem::Kind::MoreVoices);
}

// Real speech through the installed synthesizer.
struct EspeakFixture : ::testing::Test {
    TProgramSettings settings;
    TTSEnvironment env{&systemSpeechSynth(), &settings};
    test::TempDir dir;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so missing data shows up as
        // this one message.
        ASSERT_TRUE(systemSpeechSynth().isAvailable()) << "espeak-ng data is not installed";
        settings.setTtsVoice("English (America)");
        settings.setTtsVolume(100);
    }
};

// Dividing by 96000 is right only for 48000 Hz, mono, 16 bit, hence the format checks. They are
// EXPECT because ASSERT cannot be used in a function that returns a value.
double waveSeconds(const std::filesystem::path& file) {
    WaveFileReader wav;
    EXPECT_EQ(wav.open(file), kWaveOk);
    EXPECT_EQ(wav.format().samplesPerSec, 48000u);
    EXPECT_EQ(wav.format().channels, 1);
    EXPECT_EQ(wav.format().bitsPerSample, 16);
    return double(wav.dataSize()) / kSpeechWaveBytesPerSec;
}

// Root mean square of the samples, taken as little-endian 16-bit values from byte 44 on, the end
// of a plain PCM wave header. The loop condition skips an odd last byte and copes with files
// shorter than the header, for which the result is 0.
double waveRms(const std::filesystem::path& file) {
    const auto bytes = test::readFile(file);
    double sum = 0;
    size_t n = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2, ++n) {
        const auto v = int16_t(bytes[i] | (bytes[i + 1] << 8));
        sum += double(v) * v;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
}

constexpr const char* kSentence = "The quick brown fox jumps over the lazy dog.";

TEST_F(EspeakFixture, SentenceGivesWaveOfTheSynthesizedLength) {
    ASSERT_TRUE(speakTextToWave(kSentence, dir / "s.wav", env));
    SpeechSynthesis direct;
    // Asks the synthesizer directly with the same markup, voice and volume, which gives a
    // reference length independent of the wave writer.
    ASSERT_EQ(systemSpeechSynth().synthesize(
                  {speechMarkupToSsml(kSentence), true, "English (America)", 100}, direct),
              SpeechStatus::Ok);
    const double synthSeconds = double(direct.samples.size()) / direct.sampleRate;
    EXPECT_GT(synthSeconds, 1.5);
    EXPECT_NEAR(waveSeconds(dir / "s.wav"), synthSeconds, 0.001);
    test::keepArtifact(dir / "s.wav", "speech_sentence.wav");
}

TEST_F(EspeakFixture, VisemeTrackHasThirtyEntriesPerSecond) {
    TVisemeDataArray track;
    ASSERT_TRUE(speakTextWithVisemes(kSentence, dir / "v.wav", track, env));
    const double seconds = waveSeconds(dir / "v.wav");
    EXPECT_NEAR(double(track.size()), seconds * 30, 1.0);
    size_t spoken = 0;
    for (const TVisemeData& e : track) {
        EXPECT_LT(e.viseme, kVisemeCount);
        EXPECT_TRUE((e.weight == 100 && e.secondWeight == 0) ||
                    (e.weight == 50 && e.secondWeight == 50));
        spoken += e.viseme != 0;
    }
    // More than half of the entries must show a shape other than 0; a track of the right length
    // but without phonemes would fail here.
    EXPECT_GT(spoken, track.size() / 2);

    // Measuring without a file gives the same track, up to the few samples
    // by which the synthesizer's output varies from call to call.
    TVisemeDataArray measured;
    ASSERT_TRUE(getTextVisemes(kSentence, measured, env));
    EXPECT_NEAR(double(measured.size()), double(track.size()), 1.0);
    size_t same = 0;
    for (size_t i = 0; i < std::min(measured.size(), track.size()); ++i)
        same += measured[i] == track[i];
    // Multiplying before dividing matters in integers: 90 entries need more than 72 matches,
    // whereas 8 / 10 first would be 0.
    EXPECT_GT(same, track.size() * 8 / 10);
}

TEST_F(EspeakFixture, SpeechVolumeAppliesToWavesNotToCharacters) {
    settings.setTtsVolume(40);
    ASSERT_TRUE(speakTextToWave(kSentence, dir / "quiet.wav", env));
    TVisemeDataArray track;
    ASSERT_TRUE(speakTextWithVisemes(kSentence, dir / "full.wav", track, env));
    // The second wave is spoken at 100 whatever the setting, so the ratio of loudness is about 40
    // / 100.
    EXPECT_NEAR(waveRms(dir / "quiet.wav") / waveRms(dir / "full.wav"), 0.4, 0.12);
}

TEST_F(EspeakFixture, MarkupSilenceLengthensAndAudioTagsStayText) {
    ASSERT_TRUE(speakTextToWave("one two", dir / "a.wav", env));
    ASSERT_TRUE(speakTextToWave("one <silence msec=\"1000\"/> two", dir / "b.wav", env));
    EXPECT_NEAR(waveSeconds(dir / "b.wav") - waveSeconds(dir / "a.wav"), 1.0, 0.25);

    // An existing file whose name runs a command on a shell command line.
    const auto sound = dir / "b$(touch marker).txt";
    test::writeFile(sound, {'n', 'o', 't', ' ', 'w', 'a', 'v'});
    const auto cwd = std::filesystem::current_path();
    // A file name cannot hold a slash, so the command in it could only create marker in the
    // current directory. Moving into the temporary folder makes it appear where the last check
    // looks.
    std::filesystem::current_path(dir.path());
    const bool spoken = speakTextToWave("Hi <audio src=\"" + sound.string() + "\"/>" +
                                            "<sapi><audio src=\"" + sound.string() + "\"/></sapi>",
                                        dir / "c.wav", env);
    // Restored before the checks, so the tests that follow run in the usual directory.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(spoken);
    EXPECT_FALSE(std::filesystem::exists(dir / "marker"));
}

TEST_F(EspeakFixture, ClipIsCanonicalMp3AndReplacesTheOldOne) {
    test::writeFile(dir / "b1.mp3", {1, 2, 3});
    ASSERT_EQ(speakTextToClip(kSentence, dir / "tts.wav", dir / "b1.mp3", env), 0);
    test::expectCanonicalClip(dir / "b1.mp3");
    EXPECT_NE(test::readFile(dir / "b1.mp3"), (std::vector<uint8_t>{1, 2, 3}));
    const auto decoded = test::decodeMp3(dir / "b1.mp3");
    ASSERT_TRUE(decoded.ok);
    // The intermediate wave is still there after the call and serves as the reference. MP3 works
    // in whole frames and adds padding, hence the wide tolerance.
    EXPECT_NEAR(double(decoded.first.size()) / 22050, waveSeconds(dir / "tts.wav"), 0.15);
    test::keepArtifact(dir / "b1.mp3", "speech_clip.mp3");

    // A cancelled call leaves the clip as it was.
    const auto before = test::readFile(dir / "b1.mp3");
    // A copy, so the fixture's own environment stays without a cancel callback.
    TTSEnvironment cancelling = env;
    cancelling.cancelled = [] { return true; };
    EXPECT_EQ(speakTextToClip("Other words.", dir / "tts.wav", dir / "b1.mp3", cancelling),
              kSpeechFailed);
    EXPECT_EQ(test::readFile(dir / "b1.mp3"), before);
}

} // namespace
} // namespace sc
