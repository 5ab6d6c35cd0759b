// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace sc {

namespace {

// Rates beyond any sound file; they keep the output sizes computed below
// within int range.
constexpr int kMaxRate = 1'000'000;

} // namespace

// The rates stay fixed for the object's life, and reset() builds the context from them here as it
// does for each new stream.
KResampler::KResampler(int inputRate, int outputRate)
    : m_inputRate(inputRate), m_outputRate(outputRate) {
    reset();
}

KResampler::~KResampler() {
    swr_free(&m_ctx);
}

void KResampler::reset() {
    // swr_free also nulls the pointer, so each early return below leaves the converter invalid
    // instead of keeping the old stream.
    swr_free(&m_ctx);
    if (m_inputRate <= 0 || m_outputRate <= 0 || m_inputRate > kMaxRate || m_outputRate > kMaxRate)
        return;
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext* ctx = nullptr;
    if (swr_alloc_set_opts2(&ctx, &mono, AV_SAMPLE_FMT_S16, m_outputRate, &mono, AV_SAMPLE_FMT_S16,
                            m_inputRate, 0, nullptr) < 0 ||
        swr_init(ctx) < 0) {
        swr_free(&ctx);
        return;
    }
    // Stored only after swr_init succeeded, so a non-null m_ctx means a converter ready for use.
    m_ctx = ctx;
}

int KResampler::convert(const int16_t* input, int count, std::vector<int16_t>& output) {
    if (!m_ctx)
        return 0;
    int total = 0;
    for (;;) {
        // This is an upper bound that counts samples still buffered in the library; the vector
        // grows by it and is cut back to the n samples delivered.
        const int room = swr_get_out_samples(m_ctx, count);
        if (room <= 0)
            return total;
        const size_t old = output.size();
        output.resize(old + static_cast<size_t>(room));
        auto* out = reinterpret_cast<uint8_t*>(output.data() + old);
        const auto* in = reinterpret_cast<const uint8_t*>(input);
        const int n = swr_convert(m_ctx, &out, room, input ? &in : nullptr, count);
        output.resize(old + static_cast<size_t>(n > 0 ? n : 0));
        // A negative n is an error: the vector is already back at its earlier length, and the
        // samples of previous rounds still count.
        if (n <= 0)
            return total;
        total += n;
        // The input is consumed by the first call; only a flush needs more
        // rounds to drain the filter.
        if (input)
            return total;
    }
}

int KResampler::resample(const int16_t* input, int count, std::vector<int16_t>& output) {
    // convert() takes a null input for a flush, so a null block must be stopped here or it would
    // drain the stream midway.
    if (!input || count <= 0)
        return 0;
    return convert(input, count, output);
}

int KResampler::flush(std::vector<int16_t>& output) {
    return convert(nullptr, 0, output);
}

} // namespace sc
