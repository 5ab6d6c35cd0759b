// SPDX-License-Identifier: GPL-3.0-or-later
// The mouth shapes of recorded speech against held sounds that espeak-ng
// speaks at test time (22,050 Hz mono, the rate the classifier reads).
#include "characters/character_audio.h"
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
        samples.push_back(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8));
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

TEST(LipSync, HeldVowelsAndConsonantsGiveTheirShapes) {
    struct Case {
        const char* phonemes;
        std::vector<int> shapes; // what the most frequent shape may be
    } cases[] = {
        {"A::::::", {2, 3}},  // "ah": an open jaw (AA or AO), not closed lips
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
