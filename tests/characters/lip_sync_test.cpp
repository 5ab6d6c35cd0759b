// SPDX-License-Identifier: GPL-3.0-or-later
// The mouth shapes of recorded speech against held sounds that espeak-ng
// speaks at test time (22,050 Hz mono, the rate the classifier reads).
#include "characters/character_audio.h"
#include "common/wav_mp4_utils.h"
#include "recording/wave_to_mp3.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

using namespace sc;

namespace {

// The samples of an espeak-ng utterance of phoneme mnemonics; empty when
// espeak-ng is missing.
std::vector<int16_t> spoken(const std::string& phonemes, const std::filesystem::path& wav) {
    const std::string command =
        "espeak-ng -w '" + wav.string() + "' '[[" + phonemes + "]]' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(
            int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8));
    return samples;
}

// How often each shape comes out over the loud windows of 1024 samples, one
// window per frame.
std::map<int, int> shapesOf(const std::vector<int16_t>& s) {
    std::vector<double> rms;
    for (size_t at = 0; at + 1024 <= s.size(); at += 735) {
        double energy = 0;
        for (size_t i = 0; i < 1024; ++i)
            energy += double(s[at + i]) * s[at + i];
        rms.push_back(std::sqrt(energy / 1024));
    }
    const double loudest = rms.empty() ? 0.0 : *std::max_element(rms.begin(), rms.end());
    std::map<int, int> counts;
    for (size_t w = 0; w < rms.size(); ++w)
        if (rms[w] >= loudest / 2)
            ++counts[classifyVisemeWindow(&s[w * 735])];
    return counts;
}

int mostFrequent(const std::map<int, int>& counts) {
    int best = -1, n = 0;
    for (auto [shape, c] : counts)
        if (c > n) {
            best = shape;
            n = c;
        }
    return best;
}

} // namespace

TEST(LipSync, APureToneAtTheSecondFormantOfEhGivesEh) {
    // One band peak at 528 Hz and a low band mean: the nearest F1 is "EH".
    std::vector<int16_t> tone(1024);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lrint(12000.0 * std::sin(2 * M_PI * 528.0 * double(i) / 22050.0)));
    EXPECT_EQ(classifyVisemeWindow(tone.data()), 4);
    // Silence has no peaks: a closed mouth.
    std::vector<int16_t> silence(1024, 0);
    EXPECT_EQ(classifyVisemeWindow(silence.data()), 0);
}

TEST(LipSync, AFileGetsOneMouthEntryPerFrameOfItsLength) {
    // 2.5 seconds of speech-like sound give 75 entries.
    test::TempDir dir;
    const std::vector<int16_t> s = spoken("A::::::::::::::::::::", dir / "long.wav");
    if (s.empty())
        GTEST_SKIP() << "espeak-ng is not installed";
    std::vector<int16_t> clip(size_t(22050 * 5 / 2));
    for (size_t i = 0; i < clip.size(); ++i)
        clip[i] = s[i % s.size()];
    const auto wav = dir / "clip.wav", mp3 = dir / "clip.mp3";
    std::ofstream out(wav, std::ios::binary);
    const auto put = [&](uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out.put(char(v >> (8 * b)));
    };
    const uint32_t data = uint32_t(clip.size() * 2);
    out.write("RIFF", 4);
    put(36 + data, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    out.write("data", 4);
    put(data, 4);
    for (int16_t v : clip)
        put(uint16_t(v), 2);
    out.close();
    ASSERT_EQ(convertWaveToMp3(wav, mp3, 64, true, 22050), kConvertOk);
    TVisemeDataArray entries;
    ASSERT_TRUE(test::isOk(detectVisemesFromMp3(mp3, entries)));
    // One entry per frame of the length the file's frames give (the
    // encoder's padding adds up to two frames to the 2.5 seconds).
    const auto ms = getMP3Duration(mp3);
    ASSERT_TRUE(ms);
    EXPECT_EQ(entries.size(), size_t(std::nearbyint(double(*ms) / 1000.0 * 30.0)));
    EXPECT_GE(entries.size(), 75u);
    EXPECT_LE(entries.size(), 77u);
    int open = 0;
    for (const TVisemeData& e : entries)
        open += e.viseme == 2 || e.secondViseme == 2;
    EXPECT_GT(open, 40);
}

TEST(LipSync, HeldVowelsAndConsonantsGiveTheirShapes) {
    struct Case {
        const char* phonemes;
        std::vector<int> shapes; // what the most frequent shape may be
    } cases[] = {
        {"A::::::", {2}},     // "ah" as in father: AA
        {"a::::::", {1, 2}},  // "a" as in trap: AE or AA
        {"O::::::", {3}},     // "aw" as in thought: AO
        {"0::::::", {2, 3}},  // "o" as in lot: an open jaw
        {"s::::::", {15}},    // "ss": S
        {"m::::::", {0, 21}}, // "mm": a closed mouth
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::vector<int16_t> s = spoken(c.phonemes, dir / "held.wav");
        if (s.empty())
            GTEST_SKIP() << "espeak-ng is not installed";
        const std::map<int, int> counts = shapesOf(s);
        std::string seen;
        for (auto [shape, n] : counts)
            seen += std::to_string(shape) + "x" + std::to_string(n) + " ";
        const int top = mostFrequent(counts);
        EXPECT_NE(std::find(c.shapes.begin(), c.shapes.end(), top), c.shapes.end())
            << c.phonemes << ": " << seen;
    }
}
