// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

struct SwrContext;

namespace sc {

// Sample-rate converter of signed 16-bit mono samples over libswresample,
// with the library's band-limited filter.
//
// The converter is a stream: audio given in blocks of any size comes out as
// it would from one call over the whole input. The filter's phase and its
// history carry over from block to block, so block seams add no clicks and
// the output length does not drift: after flush() the total output is the
// input length × outputRate / inputRate, within one sample. Because the
// filter looks ahead, a call returns a little less than its share and
// flush() hands over the rest at the end of the input.
class KResampler {
public:
    KResampler(int inputRate, int outputRate);
    ~KResampler();
    KResampler(const KResampler&) = delete;
    KResampler& operator=(const KResampler&) = delete;

    // False when the rates were refused (0 or negative, or beyond the library).
    bool isValid() const { return m_ctx != nullptr; }
    int inputRate() const { return m_inputRate; }
    int outputRate() const { return m_outputRate; }

    // Starts a new stream: forgets the samples held from earlier blocks.
    void reset();
    // Converts `count` input samples and appends the result to `output`;
    // returns the number of samples appended.
    int resample(const int16_t* input, int count, std::vector<int16_t>& output);
    // At the end of the input: appends the samples still held by the filter.
    int flush(std::vector<int16_t>& output);

private:
    int convert(const int16_t* input, int count, std::vector<int16_t>& output);

    int m_inputRate = 0;
    int m_outputRate = 0;
    SwrContext* m_ctx = nullptr;
};

} // namespace sc
