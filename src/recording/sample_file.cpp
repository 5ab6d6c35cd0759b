// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/sample_file.h"

#include "common/byte_order.h"
#include "platform/atomic_file.h"
#include "platform/mp3_decoder.h"
#include "platform/resampler.h"
#include "recording/wave_file.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <new>

namespace sc {

namespace {

constexpr int kBlockSamples = 512;
constexpr int kPeak = 32700;
constexpr int kSavedRate = 22050;

// Reads the next block of mono samples at the file's rate into `block`;
// `end` at the last one. 0 or a code.
using BlockReader = std::function<int(std::vector<int16_t>& block, bool& end)>;

// Writes loaded samples from a position on, growing the array and the count.
struct SampleWriter {
    std::vector<int16_t>& samples;
    int32_t& count;
    int64_t at;

    // Overwrites from `at` on and raises the count only when the write passes it. With count 1000
    // and `at` 200, a block of 512 ends at 712 and the count stays 1000; the next one ends at 1224
    // and the count follows.
    void put(const std::vector<int16_t>& block) {
        // A resampler may have nothing to deliver yet. Returning early also keeps an empty block
        // from forming an iterator past the array when `at` lies beyond its end.
        if (block.empty())
            return;
        const int64_t end = at + int64_t(block.size());
        if (end > int64_t(samples.size()))
            samples.resize(size_t(end));
        std::copy(block.begin(), block.end(), samples.begin() + at);
        at = end;
        count = int32_t(std::max<int64_t>(count, at));
    }
};

// The loaders' common scheme: place, keep the tail aside when inserting,
// convert the rate when asked, write block by block, put the tail back.
int loadBlocks(const BlockReader& read, int fileRate, std::vector<int16_t>& samples,
               int32_t& count, const TSampleLoad& load) {
    int32_t position = std::max(load.position, 0);
    bool insert = load.insert;
    // An insert at or past the end has no tail to move, so it becomes an append at count: with
    // count 1000, position 1500 turns into 1000. Without insert, 1500 stays and the samples are
    // placed there.
    if (insert && position >= count) {
        position = count;
        insert = false;
    }
    std::vector<int16_t> tail;
    try {
        // The tail is copied before anything is changed, so running out of memory here leaves the
        // samples and the count as they were.
        if (insert)
            tail.assign(samples.begin() + position, samples.begin() + count);
    } catch (const std::bad_alloc&) {
        return kSamplesNoMemory;
    }
    std::unique_ptr<KResampler> resampler;
    // Equal rates skip the resampler, so those samples go through unaltered. A rate pair it
    // refuses ends the load before the count is touched.
    if (load.resample && fileRate != load.targetRate) {
        resampler = std::make_unique<KResampler>(fileRate, load.targetRate);
        if (!resampler->isValid())
            return kWaveUnsupported;
    }
    // Kept for the failure path. Lowering count to position makes the writer count up from there:
    // count 1000, insert at 200 and 300 new samples give 500, and the tail of 800 brings it to
    // 1300.
    const int32_t before = count;
    if (insert)
        count = position; // the tail is written back after the new samples
    SampleWriter writer{samples, count, position};
    std::vector<int16_t> block, converted;
    bool end = false;
    while (!end) {
        // On a read error the old count returns and the tail is copied back to its old place,
        // which undoes an insert. An overwriting load has no tail, so the blocks it already wrote
        // stay.
        if (const int r = read(block, end)) {
            count = before;
            if (insert)
                std::copy(tail.begin(), tail.end(), samples.begin() + position);
            return r;
        }
        if (resampler) {
            converted.clear();
            resampler->resample(block.data(), int(block.size()), converted);
            writer.put(converted);
        } else {
            writer.put(block);
        }
    }
    // The resampler can hold back the last samples of the sound. They must come out before the
    // tail is written, or they would land behind it.
    if (resampler) {
        converted.clear();
        resampler->flush(converted);
        writer.put(converted);
    }
    if (insert)
        writer.put(tail);
    return 0;
}

// A name without "." gets the extension.
std::filesystem::path withExtension(std::filesystem::path file, const char* extension) {
    if (file.filename().string().find('.') == std::string::npos)
        file += extension;
    return file;
}

// The samples as they are written: converted to 22050 Hz when asked.
std::vector<int16_t> samplesToWrite(const std::vector<int16_t>& samples, int32_t count,
                                    int sampleRate, bool resample) {
    const auto first = samples.begin();
    // count is limited to the array's length, so a count that is negative or too large gives an
    // empty or a shorter sound, not a read outside the array.
    const auto last = first + std::clamp<int32_t>(count, 0, int32_t(samples.size()));
    if (!resample || sampleRate == kSavedRate)
        return {first, last};
    KResampler resampler(sampleRate, kSavedRate);
    std::vector<int16_t> out;
    if (!resampler.isValid())
        return {first, last};
    resampler.resample(&*first, int(last - first), out);
    resampler.flush(out);
    return out;
}

// Writes header and body for the WAV and raw writers. `cannotCreate` is each format's own code for
// a file that cannot be opened; later failures share one code. An empty body yields a file with
// the header alone and no progress call.
int writeSampleFile(const std::filesystem::path& file, const std::vector<uint8_t>& header,
                    const std::vector<int16_t>& body, const TSampleProgressEvent& progress,
                    int cannotCreate) {
    AtomicFile out(file);
    if (!out.isOpen())
        return cannotCreate;
    // A failed write returns without commit, and only commit puts the finished file under its
    // name.
    if (!out.write(header))
        return kSamplesWriteFailed;
    std::vector<uint8_t> bytes;
    const int64_t total = int64_t(body.size());
    for (int64_t at = 0; at < total; at += kBlockSamples) {
        const int64_t n = std::min<int64_t>(kBlockSamples, total - at);
        bytes.clear();
        for (int64_t i = 0; i < n; ++i)
            putLE<int16_t>(bytes, body[size_t(at + i)]);
        if (!out.write(bytes))
            return kSamplesWriteFailed;
        if (progress)
            progress(at + n, total);
    }
    return out.commit().ok() ? 0 : kSamplesWriteFailed;
}

// The largest absolute sample of the range, and the progress of a two-pass
// routine: reported every (end - start) / 300 samples of ranges over 300.
struct TwoPass {
    int32_t start, end;
    const TSampleProgressEvent& progress;
    int64_t step = 0;

    void tick() {
        ++step;
        // For a range of 3000 samples the event comes every 10 steps, with a total of 6000 for
        // both passes. The test for more than 300 also keeps length / 300 from being 0 as a
        // divisor.
        const int64_t length = end - start;
        if (progress && length > 300 && step % (length / 300) == 0)
            progress(step, 2 * length);
    }
    // Widened to int before abs, because -32768 has no positive counterpart in 16 bits; the result
    // can thus be 32768.
    int peak(const std::vector<int16_t>& samples) {
        int peak = 0;
        for (int32_t i = start; i < end; ++i, tick())
            peak = std::max(peak, std::abs(int(samples[size_t(i)])));
        return peak;
    }
};

// The range within the array.
bool clampRange(const std::vector<int16_t>& samples, int32_t& start, int32_t& end) {
    // Changes the caller's start and end. The limit is the array's length, not the count of valid
    // samples. A range of -5 to 10 in an array of 8 becomes 0 to 8; an empty or reversed one
    // answers false.
    start = std::max(start, 0);
    end = std::min<int32_t>(end, int32_t(samples.size()));
    return end > start;
}

int16_t limited(double value) {
    return int16_t(std::clamp(std::trunc(value), double(-kPeak), double(kPeak)));
}

} // namespace

int loadWaveSamples(const std::filesystem::path& file, std::vector<int16_t>& samples,
                    int32_t& count, uint16_t& sampleRate, const TSampleLoad& load) {
    WaveFileReader wav;
    if (const int r = wav.open(file))
        return r;
    const TWaveFormatEx& format = wav.format();
    std::vector<uint8_t> raw(size_t(kBlockSamples) * size_t(wav.frameBytes()));
    int64_t done = 0;
    const BlockReader read = [&](std::vector<int16_t>& block, bool& end) {
        const size_t got = wav.read(raw.data(), raw.size());
        // Checked before the length, because a failed read can also be short and would otherwise
        // pass for the end of the sound.
        if (wav.failed())
            return kConvertReadFailed;
        waveFramesToMono(format, raw.data(), got / size_t(wav.frameBytes()), block);
        done += int64_t(got);
        if (load.progress)
            load.progress(done, wav.dataSize());
        end = got < raw.size();
        return 0;
    };
    const int r = loadBlocks(read, int(format.samplesPerSec), samples, count, load);
    if (r == 0)
        sampleRate = uint16_t(format.samplesPerSec);
    return r;
}

int loadMp3Samples(const std::filesystem::path& file, std::vector<int16_t>& samples,
                   int32_t& count, uint16_t& sampleRate, const TSampleLoad& load) {
    Mp3Decoder decoder;
    if (!decoder.openFile(file))
        return kConvertSourceCannotOpen;
    // The two channels lie one after the other, not interleaved: the first or only one from 0, the
    // second from kMaxFrameSamples.
    std::vector<int16_t> frame(2 * Mp3Decoder::kMaxFrameSamples);
    const BlockReader read = [&](std::vector<int16_t>& block, bool& end) {
        const int n = decoder.readFrame(frame.data(), end);
        if (decoder.failed())
            return kConvertReadFailed;
        block.resize(size_t(std::max(n, 0)));
        for (int i = 0; i < n; ++i)
            block[size_t(i)] =
                decoder.channels() == 2
                    ? mixStereoSample(frame[size_t(i)], frame[Mp3Decoder::kMaxFrameSamples + i])
                    : frame[size_t(i)];
        int64_t done = 0, total = 0;
        decoder.progress(done, total);
        if (load.progress)
            load.progress(done, total);
        return 0;
    };
    const int r = loadBlocks(read, decoder.sampleRate(), samples, count, load);
    if (r == 0)
        sampleRate = uint16_t(load.resample ? load.targetRate : decoder.sampleRate());
    return r;
}

int loadRawSamples(const std::filesystem::path& file, std::vector<int16_t>& samples,
                   int32_t& count, uint16_t& sampleRate, const TSampleLoad& load) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return kWaveCannotOpen;
    uint8_t header[6] = {};
    in.read(reinterpret_cast<char*>(header), 6);
    // Files shorter than 6 bytes and those with another marker are refused before the samples are
    // touched.
    if (in.gcount() != 6 || !std::equal(header, header + 4, kRawSampleMarker))
        return kSamplesNotRaw;
    const uint16_t rate = getLE<uint16_t>(header + 4);
    std::error_code error;
    const int64_t size = int64_t(std::filesystem::file_size(file, error));
    std::vector<uint8_t> raw(2048);
    int64_t done = 6;
    const BlockReader read = [&](std::vector<int16_t>& block, bool& end) {
        in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
        const size_t got = size_t(in.gcount());
        block.resize(got / 2);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = getLE<int16_t>(raw.data() + 2 * i);
        done += int64_t(got);
        if (load.progress)
            load.progress(done, size);
        end = got < raw.size();
        return 0;
    };
    const int r = loadBlocks(read, rate, samples, count, load);
    if (r == 0)
        sampleRate = rate;
    return r;
}

int saveWaveSamples(const std::vector<int16_t>& samples, int32_t count,
                    std::filesystem::path file, int sampleRate, bool resample,
                    const TSampleProgressEvent& progress) {
    const std::vector<int16_t> body = samplesToWrite(samples, count, sampleRate, resample);
    const uint32_t rate = uint32_t(resample ? kSavedRate : sampleRate);
    const uint32_t dataBytes = uint32_t(body.size() * 2);
    std::vector<uint8_t> header;
    const auto tag = [&](const char* four) { header.insert(header.end(), four, four + 4); };
    tag("RIFF");
    // Bytes after this field: "WAVE" 4, the fmt chunk 8 + 18, the data chunk's head 8, then the
    // samples. 100 samples make 200 data bytes, a value of 238 and a file of 246 bytes.
    putLE<uint32_t>(header, 4 + 8 + 18 + 8 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    putLE<uint32_t>(header, 18);
    putLE<uint16_t>(header, 1);
    putLE<uint16_t>(header, 1);
    putLE<uint32_t>(header, rate);
    putLE<uint32_t>(header, rate * 2);
    putLE<uint16_t>(header, 2);
    putLE<uint16_t>(header, 16);
    putLE<uint16_t>(header, 0);
    tag("data");
    putLE<uint32_t>(header, dataBytes);
    return writeSampleFile(withExtension(std::move(file), ".Wav"), header, body, progress, -2);
}

int saveRawSamples(const std::vector<int16_t>& samples, int32_t count,
                   std::filesystem::path file, int sampleRate, bool resample,
                   const TSampleProgressEvent& progress) {
    std::vector<uint8_t> header(kRawSampleMarker, kRawSampleMarker + 4);
    putLE<uint16_t>(header, uint16_t(resample ? kSavedRate : sampleRate));
    return writeSampleFile(withExtension(std::move(file), ".raw"), header,
                           samplesToWrite(samples, count, sampleRate, resample), progress, -1);
}

int saveMp3Samples(const std::vector<int16_t>& samples, int32_t count,
                   std::filesystem::path file, int sampleRate, int bitrate,
                   const TSampleProgressEvent& progress) {
    const int32_t n = std::clamp<int32_t>(count, 0, int32_t(samples.size()));
    // The encoder gets the samples at their own rate and is called once for all of them, so
    // progress comes a single time, at the end.
    const int r = encodeSamplesToMp3(samples.data(), size_t(n),
                                     withExtension(std::move(file), ".mp3"), bitrate, sampleRate);
    if (r == 0 && progress)
        progress(n, n);
    return r;
}

void deleteSamples(std::vector<int16_t>& samples, int32_t& count, int32_t start, int32_t end) {
    // Clamping end to at least start makes a reversed range delete nothing. With count 10,
    // deleting 3 to 5 moves samples 5..9 to 3..7 and leaves a count of 8; the array keeps its
    // length.
    start = std::clamp(start, 0, count);
    end = std::clamp(end, start, count);
    std::copy(samples.begin() + end, samples.begin() + count, samples.begin() + start);
    count -= end - start;
}

int insertSilentSamples(std::vector<int16_t>& samples, int32_t& count, int32_t position,
                        int milliseconds, int sampleRate) {
    if (milliseconds <= 0)
        return 0;
    position = std::clamp(position, 0, count);
    // Multiplied in 64 bits and rounded down: 250 ms at 22050 Hz give 5512 zeros.
    const int64_t n = int64_t(milliseconds) * sampleRate / 1000;
    try {
        samples.insert(samples.begin() + position, size_t(n), int16_t(0));
    } catch (const std::bad_alloc&) {
        return kSamplesNoMemory;
    }
    count = int32_t(count + n);
    return 0;
}

void zeroSamples(std::vector<int16_t>& samples, int32_t start, int32_t end) {
    if (clampRange(samples, start, end))
        std::fill(samples.begin() + start, samples.begin() + end, int16_t(0));
}

int insertSamplesFromStream(std::vector<int16_t>& samples, int32_t& count, std::istream& stream,
                            int32_t position, const TSampleProgressEvent& progress) {
    // A stream read to its end earlier may still have its fail flag set, and seeking would fail
    // without this.
    stream.clear();
    stream.seekg(0, std::ios::end);
    const int64_t size = std::max<int64_t>(int64_t(stream.tellg()), 0);
    stream.seekg(0);
    std::vector<uint8_t> raw(2048);
    int64_t done = 0;
    TSampleLoad load;
    load.insert = true;
    load.resample = false;
    load.position = position;
    const BlockReader read = [&](std::vector<int16_t>& block, bool& end) {
        stream.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
        const size_t got = size_t(stream.gcount());
        block.resize(got / 2);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = getLE<int16_t>(raw.data() + 2 * i);
        done += int64_t(got);
        if (progress)
            progress(done, size + count - position);
        end = got < raw.size();
        return 0;
    };
    // Passing the target rate as the stream's own rate means no conversion takes place.
    return loadBlocks(read, load.targetRate, samples, count, load);
}

void normalizeSamples(std::vector<int16_t>& samples, int32_t start, int32_t end,
                      const TSampleProgressEvent& progress) {
    if (!clampRange(samples, start, end))
        return;
    TwoPass pass{start, end, progress};
    const int peak = pass.peak(samples);
    // A peak of 16350 gives 2.0. A silent range gets 0 instead of a division by zero. No sample
    // exceeds the peak, so the products need no limiting.
    const double factor = peak > 0 ? double(kPeak) / peak : 0.0;
    for (int32_t i = start; i < end; ++i, pass.tick())
        samples[size_t(i)] = int16_t(std::trunc(samples[size_t(i)] * factor));
}

void changeSamplesVolume(std::vector<int16_t>& samples, int32_t start, int32_t end, int percent,
                         const TSampleProgressEvent& progress) {
    if (!clampRange(samples, start, end))
        return;
    TwoPass pass{start, end, progress};
    const int peak = pass.peak(samples);
    // With a peak of 20000, 150 percent reaches 30000 and is applied as 1.5; 200 percent would
    // reach 40000, so the factor becomes 32700 / 20000 = 1.635. A silent range takes the percent
    // branch, so its peak of 0 is not a divisor.
    const double factor =
        int64_t(peak) * percent / 100 > kPeak ? double(kPeak) / peak : percent / 100.0;
    for (int32_t i = start; i < end; ++i, pass.tick())
        samples[size_t(i)] = int16_t(std::trunc(samples[size_t(i)] * factor));
}

void fadeSamples(std::vector<int16_t>& samples, int32_t start, int32_t end, int fromPercent,
                 int toPercent, const TSampleProgressEvent& progress) {
    if (!clampRange(samples, start, end))
        return;
    TwoPass pass{start, end, progress};
    pass.peak(samples); // the first pass only advances the progress
    // One sample takes the starting gain (there is no step to divide by).
    const int32_t steps = end - start - 1;
    // The last sample lands on the end gain because the divisor is one less than the count: 0 to
    // 100 percent over 101 samples adds 0.01 each.
    const double delta = steps > 0 ? (toPercent - fromPercent) / 100.0 / steps : 0.0;
    double gain = fromPercent / 100.0;
    for (int32_t i = start; i < end; ++i, pass.tick(), gain += delta)
        samples[size_t(i)] = limited(samples[size_t(i)] * gain);
}

} // namespace sc
