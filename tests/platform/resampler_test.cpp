// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/resampler.h"
#include "synth_audio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sc;

namespace {

std::vector<int16_t> inBlocks(int from, int to, const std::vector<int16_t>& in, size_t block) {
    KResampler r(from, to);
    EXPECT_TRUE(r.isValid());
    std::vector<int16_t> out;
    for (size_t pos = 0; pos < in.size(); pos += block)
        r.resample(in.data() + pos, int(std::min(block, in.size() - pos)), out);
    r.flush(out);
    return out;
}

} // namespace

// Block seams must not show: the output of many small blocks is the output
// of one call, and the total length does not drift from input × ratio.
TEST(KResampler, KeepsPhaseAcrossBlocks) {
    struct Case {
        int from, to;
        size_t block;
    } cases[] = {{44100, 22050, 1152}, {48000, 22050, 1152}, {11025, 22050, 576},
                 {8000, 22050, 333},   {32000, 22050, 1},    {22050, 44100, 4096}};
    for (const auto& c : cases) {
        const auto in = test::tone(300, c.from, size_t(c.from) * 2);
        const auto whole = inBlocks(c.from, c.to, in, in.size());
        const auto pieces = inBlocks(c.from, c.to, in, c.block);
        EXPECT_EQ(pieces, whole) << c.from << " -> " << c.to << " in blocks of " << c.block;
        const double expected = double(in.size()) * c.to / c.from;
        EXPECT_NEAR(double(pieces.size()), expected, 1.0) << c.from << " -> " << c.to;
    }
}

TEST(KResampler, KeepsFrequencyAndLevel) {
    const auto in = test::tone(1000, 44100, 44100 * 2);
    const auto out = inBlocks(44100, 22050, in, 1152);
    EXPECT_NEAR(test::measureFrequency(out, 22050, 1000, out.size() - 1000), 1000.0, 0.1);
    EXPECT_NEAR(test::peakOf(out, 1000, out.size() - 1000), 16384, 200);
    // Time stays aligned: the filter's delay is taken out, so output sample
    // 2k is input sample k at twice the rate.
    const auto slow = test::tone(100, 11025, 11025);
    const auto up = inBlocks(11025, 22050, slow, 500);
    ASSERT_GE(up.size(), 2 * slow.size() - 1);
    for (size_t k = 100; k < slow.size() - 100; k += 7)
        ASSERT_NEAR(up[2 * k], slow[k], 300) << k;
}

TEST(KResampler, RemovesWhatTheNewRateCannotHold) {
    // 15 kHz is above the Nyquist frequency of 22050 Hz: it must not fold back
    // as a loud 7050 Hz tone.
    const auto in = test::tone(15000, 44100, 44100);
    const auto out = inBlocks(44100, 22050, in, 1152);
    EXPECT_LT(test::peakOf(out, 1000, out.size() - 1000), 1000);
}

TEST(KResampler, RefusesImpossibleRates) {
    for (auto [from, to] : {std::pair{0, 22050}, {22050, 0}, {-5, 22050}, {22050, 2'000'000}}) {
        KResampler r(from, to);
        EXPECT_FALSE(r.isValid());
        std::vector<int16_t> out;
        const int16_t in[4] = {1, 2, 3, 4};
        EXPECT_EQ(r.resample(in, 4, out), 0);
        EXPECT_EQ(r.flush(out), 0);
        EXPECT_TRUE(out.empty());
    }
}

TEST(KResampler, ResetStartsANewStream) {
    const auto in = test::tone(300, 48000, 9600);
    KResampler r(48000, 22050);
    std::vector<int16_t> a, b;
    r.resample(in.data(), int(in.size()), a);
    r.flush(a);
    r.reset();
    r.resample(in.data(), int(in.size()), b);
    r.flush(b);
    EXPECT_EQ(a, b);
}
